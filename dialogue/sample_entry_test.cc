/*
 * Plays an operator through the specimen entry on a scripted terminal and checks what ends up in
 * the specimen, on the screen and in the bell count. A test that runs the dialogue first queues
 * its answers in the order the questions will come, then makes one call that goes through all of
 * it. A question nobody scripted finds no matching answer, so the script gets stuck and
 * ScriptStuck is thrown; enter() turns that into a failure. Two tests let the script run dry on
 * purpose, to look at the screen before the dialogue clears it. Where a test loops over cases, the
 * specimen left by one case is the starting point of the next.
 */
#include "dialogue/sample_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "tests/config_seed.h"

namespace tarvo {
namespace {

struct SpecimenEntryTest : ::testing::Test {
  SpecimenEntryTest() {
    st.wiring().useConsole(console);
    st.wiring().useClock(clock);
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) {
      // The third value, 12, and the second, 0, select the label "Azimuth of Dip, Dip"; the
      // fourth, being other than 0, words the foliation question with "Azimuth of Strike".
      cfg.orientationParams = {12, 0, 12, 90};
    });
    st.settings().setTectonicCorrection(TectonicCorrection::None);
    // The values of a previous specimen, which empty answers to the name and note questions are
    // expected to keep.
    st.specimen().nameSpecimen("OLD1");
    st.specimen().noteDemagnetization("NRM");
  }
  // Types `text` and Enter once a line is being read right after `prompt`, on a screen
  // drawn since the previous answer: answers never pile up in the short type-ahead.
  void answer(const std::string& prompt, const std::string& text) {
    // The step holds the answer back until its condition is true. Keys sent sooner would be lost,
    // because the questions drop what was typed ahead before they start reading.
    terminal.whenCondition(
        [this, prompt](const ScreenModel& s) {
          // A visible cursor means a line is being read. The render count must have grown since
          // the last answer, or the same unchanged screen could set off the next answer as well.
          if (!s.cursorVisible || terminal.renders() <= lastAnswerRender) return false;
          // Columns count from 1, so the text left of a cursor in column 24 is the first 23
          // characters. Looking only there ties the answer to the question being asked, not to
          // older text elsewhere on the screen.
          std::string before = s.rowText(s.cursorRow).substr(0, s.cursorColumn - 1);
          if (before.find(prompt) == std::string::npos) return false;
          lastAnswerRender = terminal.renders();
          return true;
        },
        keysOf(text + "\r"));
  }
  // The defaults are in lower case, so a test that expects S12A and AF20 also covers the change to
  // capitals.
  void answerNameAndNote(const std::string& name = "s12a", const std::string& note = "af20") {
    answer("Specimen name", name);
    answer("Demagnet. note", note);
  }
  // Runs the dialogue; a script that runs dry fails the test with the screen.
  void enter() {
    try {
      specimenEntry(st.wiring(), st.settings(), st.specimen(), st.files(), st.journaling(),
                    st.menu());
    } catch (const ScriptStuck& stuck) {
      ADD_FAILURE() << "stuck at:\n" << stuck.screen;
    }
  }
  // Any key other than Y accepts the entry. This step belongs after the answers, since the
  // confirmation ends the pass.
  void noChanges() { terminal.when("Any changes [Y/N or <CR>] ?", "n"); }
  bool shows(std::string_view text) const {
    return console.screen().dump().find(text) != std::string::npos;
  }

  // The waiter and the console hold references to the clock and the terminal, which therefore have
  // to be declared first.
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};
  RunState st;
  // Shared by all answers of a test, across its loop cases too, so that each waits for a screen
  // newer than the one the previous answer was given on.
  int lastAnswerRender = 0;
};

TEST_F(SpecimenEntryTest, NameAndNoteAreUpperCasedAndShownAsAccepted) {
  answerNameAndNote("s12a", "af20");
  // Two blanks stand before the colon: the label ends in one and the " : " printed after it begins
  // with another.
  answer("Azimuth of Dip, Dip  : ", "");
  noChanges();
  enter();
  EXPECT_EQ(st.specimen().info().name, "S12A");
  EXPECT_EQ(st.specimen().info().demagNote, "AF20");
  EXPECT_TRUE(st.specimen().isOpen());
}

// A note some analysis program misreads gets one line with the form every one reads, on
// the row before the confirmation; a note all read gets none.
TEST_F(SpecimenEntryTest, MisreadNoteGetsTheFormAllReadersReadBeforeTheConfirmation) {
  // The cases without a message come last, so a line left over from an earlier case would be
  // caught by the search of the whole screen below.
  const std::pair<const char*, const char*> cases[] = {
      {"af20", "Note AF20: some analysis program misreads it; write A20"},
      {"t20", "Note T20: some analysis program misreads it; write NRM"},
      {"20", "Note 20: some analysis program misreads it; write A20 or T20"},
      {"a20", nullptr},
      {"nrm", nullptr},
  };
  for (const auto& [note, line] : cases) {
    SCOPED_TRACE(note);
    answerNameAndNote("s12a", note);
    answer("Azimuth of Dip, Dip  : ", "");
    // The script runs dry at the confirmation: the screen is looked at there.
    try {
      specimenEntry(st.wiring(), st.settings(), st.specimen(), st.files(), st.journaling(),
                    st.menu());
    } catch (const ScriptStuck&) {
    }
    int confirm = 0;
    for (int r = 1; r <= 25; ++r)
      if (console.rowText(r).rfind("Any changes [Y/N or <CR>] ?", 0) == 0) confirm = r;
    // The row above is read next, so the confirmation has to be found below row 1. The message
    // stands directly above it because these entries raise no other notes; those would be printed
    // in between.
    ASSERT_GT(confirm, 1);
    std::string before = console.rowText(confirm - 1);
    if (line)
      EXPECT_EQ(before.substr(0, std::string(line).size()), line);
    else
      EXPECT_EQ(before.find("misreads"), std::string::npos) << before;
    EXPECT_EQ(shows("misreads"), line != nullptr);
  }
}

TEST_F(SpecimenEntryTest, AcceptedAnswersReplaceTheirPromptRows) {
  // The angle question has no scripted answer here.
  answerNameAndNote();
  // Stop at the angle question to look at the screen: the script then runs dry.
  EXPECT_THROW(specimenEntry(st.wiring(), st.settings(), st.specimen(), st.files(), st.journaling(),
                             st.menu()),
               ScriptStuck);
  EXPECT_EQ(console.rowText(1).substr(0, 27), "*** Input of specimen data ");
  // The prompt was longer than the accepted line, so the four blanks after S12A show that it was
  // erased. The cursor went back to the prompt's row first, which is why name and note sit on rows
  // 3 and 4 without gaps.
  EXPECT_EQ(console.rowText(3).substr(0, 40), "SPECIMEN NAME                   S12A    ");
  EXPECT_EQ(console.rowText(4).substr(0, 40), "DEMAGNETIZATION NOTE            AF20    ");
  EXPECT_EQ(console.rowText(6).substr(0, 49), "*** Enter comma separated SPECIMEN ANGLES or <CR>");
  EXPECT_EQ(console.rowText(8).substr(0, 23), "Azimuth of Dip, Dip  : ");
}

TEST_F(SpecimenEntryTest, BadNamesAndNotesAreAskedAgainKeepingTheOldValue) {
  // With no previous name an empty answer has nothing to fall back on and is refused, which gives
  // the first of the three bells.
  st.specimen().nameSpecimen("");
  answer("Specimen name", "");  // nothing to keep on the first specimen
  // Eleven characters, one over the limit; the ten of the next answer are accepted.
  answer("Specimen name", "ABCDEFGHIJK");
  // The empty name leaves two blanks between the colon and the question mark, which shows that the
  // refused name was not stored.
  answer("Specimen name (max.10 chars) :  ?", "abcdefghij");
  answer("Demagnet. note", "123456789");
  // The question comes back offering NRM, so the refused note of nine characters did not replace
  // it, and the empty answer keeps it.
  answer("Demagnet. note (max.8 chars) : NRM ? ", "");
  answer("Azimuth of Dip", "");
  noChanges();
  enter();
  EXPECT_EQ(st.specimen().info().name, "ABCDEFGHIJ");
  EXPECT_EQ(st.specimen().info().demagNote, "NRM");
  EXPECT_EQ(terminal.bells(), 3);
  // Each rejected question left no row behind.
  EXPECT_TRUE(terminal.scriptDone());
}

TEST_F(SpecimenEntryTest, NoteStartingWithBlankClearsIt) {
  // The leading blank alone decides: the X after it is dropped and the note becomes empty.
  answerNameAndNote("", " X");
  answer("Azimuth of Dip", "");
  noChanges();
  enter();
  EXPECT_EQ(st.specimen().info().name, "OLD1");  // empty answer keeps the previous name
  EXPECT_EQ(st.specimen().info().demagNote, "");
}

TEST_F(SpecimenEntryTest, AngleAnswersFollowTheTextToNumberRule) {
  struct Case {
    const char* typed;
    float first, second;
  };
  // An answer of (0, 0) would count as no orientation, so "" and "abc" are stored as (1, 0), while
  // "0,30" stays as typed because one angle is not zero. Only the first comma splits: "12,40,7"
  // leaves "40,7" for the second angle, which reads as 40.
  const Case cases[] = {
      {"", 1, 0},          {"135", 135, 0}, {"135,40", 135, 40}, {" 135, 40", 135, 40},
      {"12,40,7", 12, 40}, {"abc", 1, 0},   {"0,30", 0, 30},     {"-20.5,x", -20.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // every oriented entry clears the tectonic angles
    st.specimen().setFoliation(st.specimen().info().foliationAzimuth, 55);
    answerNameAndNote();
    answer("Azimuth of Dip", c.typed);
    noChanges();
    enter();
    EXPECT_EQ(st.specimen().info().specimenAngle1, c.first);
    EXPECT_EQ(st.specimen().info().specimenAngle2, c.second);
    EXPECT_EQ(st.specimen().info().foliationDip, 0);
  }
}

TEST_F(SpecimenEntryTest, AngleLabelFollowsP3AndP2) {
  EXPECT_EQ(specimenAngleLabel(0, 3), "Azimuth of Strike, Dip ");
  EXPECT_EQ(specimenAngleLabel(90, 6), "Azimuth of negative Dip, Plunge ");
  EXPECT_EQ(specimenAngleLabel(0, 12), "Azimuth of Dip, Dip ");
  // A P3 of 9 gives an empty label whatever P2 is, so not even " Plunge " remains.
  EXPECT_EQ(specimenAngleLabel(90, 9), "");
}

TEST_F(SpecimenEntryTest, TectonicQuestionsByMode) {
  struct Case {
    TectonicCorrection mode;
    float p4;
    const char* foliation;  // nullptr: not asked
    const char* lineation;  // nullptr: not asked
    float trend;
  };
  // The order matters: the Full case with a lineation leaves a trend of 200, and the last case
  // expects 0, which shows that a new entry clears the old lineation even when the question is not
  // asked.
  const Case cases[] = {
      {TectonicCorrection::None, 90, nullptr, nullptr, 0},
      {TectonicCorrection::Tilt, 90, "30,40", nullptr, 0},
      {TectonicCorrection::Full, 0, "30,40", "200,20", 200},
      {TectonicCorrection::Full, 90, "", nullptr, 0},  // no foliation: no lineation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    st.settings().setTectonicCorrection(c.mode);
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.orientationParams[3] = c.p4; });
    answerNameAndNote();
    answer("Azimuth of Dip", "120,30");
    // A question that should not appear gets no answer queued. If the dialogue asked it all the
    // same, the script would stick there and enter() would report it.
    if (c.foliation) {
      answer(c.p4 == 0 ? "FOLIATION: Azimuth of Dip, Dip  : "
                       : "FOLIATION: Azimuth of Strike, Dip  : ",
             c.foliation);
    }
    if (c.lineation) answer("LINEATION: Trend, Plunge  : ", c.lineation);
    noChanges();
    enter();
    EXPECT_TRUE(terminal.scriptDone());
    EXPECT_EQ(st.specimen().info().lineationTrend, c.trend);
    EXPECT_FALSE(shows("LINEATION") && !c.lineation);
  }
}

TEST_F(SpecimenEntryTest, EndConvertsTheAnglesOnAClearedScreen) {
  answerNameAndNote();
  answer("Azimuth of Dip", "120,30");
  noChanges();
  enter();
  // The orientation is held in radians and turned into degrees here; the tolerance leaves room for
  // float rounding.
  EXPECT_NEAR(st.specimen().orientation().a * 180 / 3.1415927f, -60, 1e-3);
  EXPECT_NEAR(st.specimen().orientation().b * 180 / 3.1415927f, 30, 1e-3);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(console.rowText(r), std::string(80, ' ')) << r;
}

TEST_F(SpecimenEntryTest, AnsweringYesAsksEverythingAgain) {
  answerNameAndNote("first", "n1");
  answer("Azimuth of Dip", "10,20");
  terminal.when("Any changes [Y/N or <CR>] ?", "y");
  // The second pass offers the answers of the first, FIRST and N1, and no longer OLD1 and NRM. The
  // empty note that follows therefore keeps N1.
  answer("Specimen name (max.10 chars) : FIRST ?", "second");
  answer("Demagnet. note (max.8 chars) : N1 ?", "");
  answer("Azimuth of Dip", "30,40");
  noChanges();
  PositionReadings stale = st.specimen().readings();
  // Any value that differs from kEmptySlot will do; each pass opens the specimen anew before it
  // asks the name.
  stale.E = 3;  // cleared by each pass
  st.specimen().setReadings(stale);
  enter();
  EXPECT_EQ(st.specimen().info().name, "SECOND");
  EXPECT_EQ(st.specimen().info().demagNote, "N1");
  EXPECT_EQ(st.specimen().info().specimenAngle1, 30);
  EXPECT_EQ(st.specimen().readings().E, kEmptySlot);
}

// Keys typed before a question is on screen (ahead of the dialogue, or after the Enter of
// the answer before) would answer it unseen: each question takes only keys typed once shown.
TEST_F(SpecimenEntryTest, EachQuestionTakesOnlyKeysTypedOnceItIsShown) {
  st.settings().setTectonicCorrection(TectonicCorrection::Full);
  terminal.type("SB01A\rNRM\r210,45\r");
  // Moves the typed keys into the console's type-ahead before the dialogue starts. If they were
  // kept, the name would become SB01A.
  console.step(clock.now() + 0.05, false);  // queued while the program was busy
  // The answer helper adds a final Enter, so "nrm" is a complete blind answer to the note
  // question; taken, it would give NRM in place of AF20. The later answers do the same: "30,40"
  // would become the foliation and "200,20" the lineation.
  answer("Specimen name", "s12a\rnrm");
  answer("Demagnet. note", "af20\r210,45");
  answer("Azimuth of Dip", "120,30\r30,40");
  answer("FOLIATION", "10,20\r200,20");
  answer("LINEATION", "15,25");
  noChanges();
  enter();
  EXPECT_EQ(st.specimen().info().name, "S12A");
  EXPECT_EQ(st.specimen().info().demagNote, "AF20");
  EXPECT_EQ((std::array<float, 6>{
                st.specimen().info().specimenAngle1, st.specimen().info().specimenAngle2,
                st.specimen().info().foliationAzimuth, st.specimen().info().foliationDip,
                st.specimen().info().lineationTrend, st.specimen().info().lineationPlunge}),
            (std::array<float, 6>{120, 30, 10, 20, 15, 25}));
}

TEST_F(SpecimenEntryTest, NonOrientedAsksNoAnglesAndKeepsTectonicValues) {
  st.files().setInputWay(InputWay::NonOriented);
  st.files().markNonOriented(true);
  // Full would normally bring the foliation question. None is scripted, so the test also shows
  // that a non-oriented entry skips it.
  st.settings().setTectonicCorrection(TectonicCorrection::Full);
  st.specimen().setSpecimenAngles(50, st.specimen().info().specimenAngle2);
  st.specimen().setFoliation(st.specimen().info().foliationAzimuth, 12);
  answerNameAndNote();
  noChanges();
  enter();
  EXPECT_FALSE(shows("ANGLES"));
  EXPECT_EQ(st.specimen().info().specimenAngle1, 0);
  // Only the specimen angles are reset to 0 on this path; the clearing of foliation and lineation
  // belongs to the angle questions, which are not asked.
  EXPECT_EQ(st.specimen().info().foliationDip, 12);
  EXPECT_EQ(st.specimen().orientation().a, 0);
}

TEST_F(SpecimenEntryTest, NameNotInGeologicalFileFallsBackToTypedAnglesInFullMode) {
  st.files().setInputWay(InputWay::GeologicalFile);
  st.settings().setTectonicCorrection(TectonicCorrection::None);
  answerNameAndNote();
  answer("Azimuth of Dip", "120,30");
  // This question appears although the mode was None at the start: the failed lookup has switched
  // it to Full. The empty answer means no foliation, so no lineation is asked.
  answer("FOLIATION", "");
  noChanges();
  enter();
  EXPECT_EQ(st.settings().tectonic(), TectonicCorrection::Full);
  EXPECT_EQ(st.specimen().info().specimenAngle1, 120);
}

}  // namespace
}  // namespace tarvo
