#include "cli/view_command.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "tests/data_records.h"
#include "tests/journal_steps.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

// S1: an oriented specimen demagnetized in four steps; B2 one step; Z3 a step with a note
// that names no treatment and a zero vector.
std::string fixture() {
  return stepRecord("S1", "NRM", 10, 2, 6, 120, 30) + stepRecord("S1", "AF10", 8, 1, 4, 120, 30) +
         stepRecord("B2", "NRM", -3, 4, -5) + stepRecord("S1", "AF20", 5, -1, 2, 120, 30) +
         stepRecord("S1", "AF40", 2, -2, 1, 120, 30) + stepRecord("Z3", "X5", 1, 1, 1) +
         stepRecord("Z3", "AF5", 0, 0, 0);
}

// The screen's rows with the block and line glyphs as ASCII, so a golden screen reads as a
// picture: ' upper half, , lower half, # full, * filled point, | - + lines, > marker.
std::vector<std::string> legibleRows(const std::string& dump) {
  // Works on the terminal's single-byte glyphs, so every row keeps its length and column positions
  // still hold.
  std::vector<std::string> rows;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    for (char& c : line) {
      switch (static_cast<unsigned char>(c)) {
        case 0xDF:
          c = '\'';
          break;
        case 0xDC:
          c = ',';
          break;
        case 0xDB:
          c = '#';
          break;
        case 0xFE:
          c = '*';
          break;
        case 0xB3:
          c = '|';
          break;
        case 0xC4:
          c = '-';
          break;
        case 0xC5:
          c = '+';
          break;
        case 0x10:
        case 0x1A:
          c = '>';
          break;
        case 0x1B:
          c = '<';
          break;
        case 0x18:
          c = '^';
          break;
        case 0x19:
          c = 'v';
          break;
        default:
          break;
      }
    }
    rows.push_back(line);
  }
  // Brings the result to the full number of rows, so a caller may index any screen row even if the
  // dump ends early.
  rows.resize(kScreenRows);
  return rows;
}

Key key(int code) {
  return Key{code};
}

// Gives each test its own folder, clock and terminal. A test calls prepare() for a session, writes
// its script on terminal_ and then calls run(), which plays the script to its end and leaves the
// kept screens in screens_.
class ViewTest : public ::testing::Test {
 protected:
  std::string file(const std::string& bytes, const std::string& name = "RUN.TK4") {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    return dir_.file(name);
  }
  std::unique_ptr<ViewSession> prepare(const std::vector<std::string>& args) {
    std::ostringstream out;
    // Starts at a value that prepareView does not use, so a status that was never set would be
    // noticed.
    int status = -1;
    std::unique_ptr<ViewSession> s = prepareView(args, dir_.path().string(), out, err_, status);
    status_ = status;
    return s;
  }
  // Runs the browser to its end on the scripted terminal; the last screen stays on it.
  void run(ViewSession& session) {
    // The screens are read from screens_: the terminal's own points into the console.
    VirtualWaiter virtualWaiter(clock_, terminal_);
    // A browser that never gets to the script's end is stopped after two virtual minutes.
    struct Guarded : InputWaiter {
      // `stop` refers to the session's endRequested, which runView checks after each wait. A
      // script whose condition is never met thus ends the loop, and the scriptDone() check in
      // run() reports it, instead of the test hanging.
      VirtualWaiter& inner;
      VirtualClock& clock;
      bool& stop;
      double limit;
      Guarded(VirtualWaiter& w, VirtualClock& c, bool& s, double l)
          : inner(w), clock(c), stop(s), limit(l) {}
      void waitUntil(double deadline, bool watchSerial) override {
        // The inner wait comes first because it is what moves the virtual time that the next line
        // compares.
        inner.waitUntil(deadline, watchSerial);
        if (clock.now() > limit) stop = true;
      }
    } waiter(virtualWaiter, clock_, session.endRequested, clock_.now() + 120);
    Console console(terminal_, clock_, waiter);
    EXPECT_EQ(runView(session, console), 0);
    EXPECT_TRUE(terminal_.scriptDone());
  }
  // The screen shown when the script's next step found it so.
  std::vector<std::string> screens_;
  // Builds a condition that holds once `text` is on the screen. The screen is stored only on a
  // match, so screens_ has one entry per keep() step met, in script order.
  ScriptedTerminal::Condition keep(std::string text) {
    return [this, text](const ScreenModel& s) {
      if (s.dump().find(text) == std::string::npos) return false;
      screens_.push_back(s.dump());
      return true;
    };
  }

  TempDir dir_{"view"};
  VirtualClock clock_;
  ScriptedTerminal terminal_;
  std::ostringstream err_;
  int status_ = -1;
};

TEST_F(ViewTest, ScreenOfAFixtureFileRowForRow) {
  auto session = prepare({file(fixture())});
  ASSERT_TRUE(session) << err_.str();
  // The newest specimen is chosen at first; Home goes to the first, at its last step.
  terminal_.whenCondition(keep("Step 2/2"), {key(kKeyHome)})
      .whenCondition(keep("Step 4/4"), keysOf("q"));
  run(*session);
  ASSERT_EQ(screens_.size(), 2u);
  const char* expected[kScreenRows] = {
      "TARVO view - RUN.TK4                                   System: specimen         ",
      " Specimen    N Last   M A/m  |Zijd. N up * hor o ver   Equal area * down o up   ",
      ">S1          4 AF40   3.0E-04|       N/Up+ *1                 ,,'''N''',,       ",
      " B2          1 NRM    7.1E-04|           |*2               ,''  ,*3,*2   '',    ",
      " Z3          2 AF5    0.0E+00|           |               ,' *4''     *1     ',  ",
      "                             |         3*+              ,'                   ', ",
      "                             |         # |             ,'                     ',",
      "                             |W        *4|          E  #                       #",
      "                             |+----+---o-+-----+----+  W''         +         ''E",
      "                             |          o|             #                       #",
      "                             |           |o             #                     # ",
      "                             |           + o             #                   #  ",
      "                             |           |                ',               ,'   ",
      "                             |           +                  '',,   ,   ,,''     ",
      "                             |           |S/Down                '''S'''         ",
      "                             |tick 5.0E-04 A/m         M/Mmax, Mmax 1.2E-03 A/m ",
      "- Fit (line) ----------------|1| *'',,,,,                                       ",
      " F5 first step, F6 last      | |         ''*',,,,                               ",
      "                             | |                 '''',*,,,,                     ",
      "                             | |                           '''''''''',,,,,*     ",
      "                             |0|                                                ",
      "                             |  NRM       AF10       AF20                AF40 mT",
      "Step 4/4 AF40 (AF 40 mT)  D 315.0\xF8  I 19.5\xF8  M 3.000E-04 A/m                    ",
      "                                                                                ",
      "^v<> F2 sys F3 up F4 cal. F5 first F6 last F7 kind F8 save F9 take F10 site Q   ",
  };
  std::vector<std::string> shown = legibleRows(screens_[1]);
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(shown[row - 1], expected[row - 1]) << "row " << row;
}

// An oriented specimen opens in the geographic system. F4 and F5 choose the run, the fit is
// drawn on both plots with its figures under the list, F6 turns the kind, F7 keeps it.
TEST_F(ViewTest, TheFitScreenRowForRow) {
  auto session = prepare({file(
      stepRecord("S1", "NRM", 10, 2, 6, 120, 30) + stepRecord("S1", "AF10", 8, 1, 4, 120, 30) +
      stepRecord("S1", "AF20", 5, -1, 2, 120, 30) + stepRecord("S1", "AF40", 2, -2, 1, 120, 30))});
  ASSERT_TRUE(session) << err_.str();
  EXPECT_EQ(session->state.system, PlotSystem::Geographic);
  terminal_.whenCondition(keep("Step 4/4"), {key(kKeyLeft), key(kKeyLeft)})
      .whenCondition(keep("Step 2/4"), {functionKey(5), key(kKeyRight), key(kKeyRight)})
      .whenCondition(keep("from AF10"), {functionKey(6)})
      .whenCondition(keep("n 3  F8 save"), {functionKey(7)})
      .whenCondition(keep("Fit (anchored)"), {functionKey(7), functionKey(7), functionKey(7)})
      .whenCondition(keep("Fit (line) "), {functionKey(8)})
      .whenCondition(keep("Saved: "), keysOf("q"));
  run(*session);
  ASSERT_EQ(screens_.size(), 7u);
  // The run AF10..AF40 as a free line: on the Zijderveld diagram over the path (in its own
  // colour), its direction the '*' on the net, its figures under the list.
  const char* expected[kScreenRows] = {
      "TARVO view - RUN.TK4                                   System: geographic       ",
      " Specimen    N Last   M A/m  |Zijd. N up * hor o ver   Equal area * down o up   ",
      ">S1          4 AF40   3.0E-04|           +N/Up                ,,'''N''',,       ",
      "                             |           |                 ,''           '',    ",
      "                             |           |               ,'                 ',  ",
      "                             |           +              ,'                   ', ",
      "                             |           |             ,'                     ',",
      "                             |W          |  *4,o,o, E  #                      o4",
      "                             |+----+-----+--o--+---o+  W''         +         '#E",
      "                             |           |    '*3      #                     # #",
      "                             |           |      #       #                    o3 ",
      "                             |           +       *2      #                  o2  ",
      "                             |           |         *1     ',               ,*1  ",
      "                             |           +                  '',,   ,   ,,'*     ",
      "                             |           |S/Down                '''S'''         ",
      "                             |tick 5.0E-04 A/m         M/Mmax, Mmax 1.2E-03 A/m ",
      "- Fit (line) ----------------|1| *'',,,,,                                       ",
      " AF10..AF40 n 3  F8 save     | |         ''*',,,,                               ",
      " D 144.3\xF8 I -2.9\xF8            | |                 '''',*,,,,                     ",
      " MAD 5.2\xF8 DANG 31.2\xF8         | |                           '''''''''',,,,,*     ",
      "                             |0|                                                ",
      "                             |  NRM       AF10       AF20                AF40 mT",
      "Step 4/4 AF40 (AF 40 mT)  D 78.1\xF8  I -2.6\xF8  M 3.000E-04 A/m                     ",
      "                                                                                ",
      "^v<> F2 sys F3 up F4 cal. F5 first F6 last F7 kind F8 save F9 take F10 site Q   ",
  };
  std::vector<std::string> shown = legibleRows(screens_[3]);
  for (int row = 1; row <= kScreenRows; ++row)
    EXPECT_EQ(shown[row - 1], expected[row - 1]) << "row " << row;
  // Anchored to the origin: other figures, no DANG.
  std::vector<std::string> anchored = legibleRows(screens_[4]);
  EXPECT_NE(anchored[18], shown[18]);
  EXPECT_EQ(anchored[19].find("DANG"), std::string::npos) << anchored[19];
  EXPECT_NE(screens_[6].find("Saved: line AF10..AF40 of S1 (geographic)"), std::string::npos)
      << screens_[6];
  JournalOpen j = Journal::openReadOnly(journalPathIn(dir_.path().string()));
  ASSERT_EQ(j.status, JournalStatus::Ok) << j.message;
  std::vector<Interpretation> kept = j.journal->interpretations({}, false);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].firstNote, "AF10");
  EXPECT_EQ(kept[0].lastNote, "AF40");
  EXPECT_EQ(kept[0].system, CoordinateSystem::Geographic);
  EXPECT_EQ(kept[0].kind, FitKind::Line);
  EXPECT_EQ(kept[0].n, 3);
  EXPECT_EQ(kept[0].stepUnit, "mT");
}

// The plot area and the table line, to tell what was drawn.
std::string plotsOf(const std::string& dump) {
  std::vector<std::string> rows = legibleRows(dump);
  std::string out;
  // Takes screen rows 3 to 23 from column 31 on, which leaves out the list and also the title
  // line, where the name of the system would make any two screens differ.
  for (int r = 3; r <= 23; ++r) out += rows[r - 1].substr(30) + "\n";
  return out;
}

TEST_F(ViewTest, TheSystemKeyAndTheChoiceOfSpecimenChangeWhatIsDrawn) {
  auto session = prepare({file(fixture())});
  ASSERT_TRUE(session) << err_.str();
  terminal_
      .whenCondition(keep("Step 2/2"), {key(kKeyLeft)})  // Z3, its first step
      .whenCondition(keep("Step 1/2"), {key(kKeyUp)})    // B2
      .whenCondition(keep("Step 1/1"), keysOf("s"))      // S1, found by its name
      .whenCondition(keep("Step 4/4"), {functionKey(2)})
      .whenCondition(keep("System: geographic"), {functionKey(2)})
      .whenCondition(keep("System: tilt-corrected"), {functionKey(3)})
      .whenCondition(keep("Zijd. W up"), {functionKey(2), key(kKeyEscape)});
  run(*session);
  ASSERT_EQ(screens_.size(), 7u);
  auto row = [&](int screen, int r) { return legibleRows(screens_[screen])[r - 1]; };
  // A zero vector is listed, not plotted; a note naming no treatment labels its step.
  EXPECT_NE(row(0, 23).find("Step 2/2 AF5 (AF 5 mT)  zero vector, not plotted"), std::string::npos)
      << row(0, 23);
  EXPECT_NE(row(0, 24).find("step 2 AF5: zero vector, not plotted"), std::string::npos);
  EXPECT_NE(row(1, 23).find("Step 1/2 X5  D 45.0\xF8  I 35.3\xF8  M 1.732E-04 A/m"),
            std::string::npos)
      << row(1, 23);
  EXPECT_NE(row(1, 22).find("X5"), std::string::npos) << row(1, 22);
  // One step: drawn, and said.
  EXPECT_EQ(row(2, 4).substr(0, 3), ">B2");
  EXPECT_NE(row(2, 24).find("one step only"), std::string::npos) << row(2, 24);
  EXPECT_EQ(row(3, 3).substr(0, 3), ">S1");
  // The oriented specimen turns with the system; without foliation tilt-corrected is the
  // geographic picture.
  EXPECT_NE(plotsOf(screens_[3]), plotsOf(screens_[4]));
  EXPECT_NE(row(3, 23), row(4, 23));
  EXPECT_EQ(plotsOf(screens_[4]), plotsOf(screens_[5]));
  EXPECT_NE(row(5, 1).find("System: tilt-corrected"), std::string::npos);
  // West up turns the Zijderveld diagram only.
  EXPECT_NE(plotsOf(screens_[5]), plotsOf(screens_[6]));
  for (int r = 3; r <= 15; ++r) EXPECT_EQ(row(5, r).substr(55), row(6, r).substr(55)) << r;
}

TEST_F(ViewTest, ADataFileWithNoRecordsIsSaidSo) {
  // An empty file is not an error: the browser opens and says so on the note line.
  auto session = prepare({file("")});
  ASSERT_TRUE(session) << err_.str();
  terminal_.whenCondition(keep("No step to show."), keysOf("q"));
  run(*session);
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_NE(screens_[0].find("RUN.TK4 holds no records."), std::string::npos);
}

TEST_F(ViewTest, NoSourceAndNoJournalIsAnError) {
  // The test's folder is new and holds no journal, so a call without arguments has nothing to
  // read.
  EXPECT_FALSE(prepare({}));
  EXPECT_EQ(status_, 2);
  EXPECT_NE(err_.str().find("no journal in this folder"), std::string::npos) << err_.str();
  EXPECT_FALSE(prepare({dir_.file("NONE.TK4")}));
  EXPECT_EQ(status_, 2);
  // X.TK4 does not exist either, but the combination is refused before any file is opened.
  EXPECT_FALSE(prepare({"--follow", "X.TK4"}));
  EXPECT_EQ(status_, 2);
}

TEST_F(ViewTest, FollowShowsEachNewSavedStepWithinASecond) {
  // No journal exists yet, so the session must start in the waiting state and find the file later
  // by itself.
  auto session = prepare({"--follow"});
  ASSERT_TRUE(session) << err_.str();
  std::unique_ptr<Journal> writer;
  // The writer has its own clock. Advancing it between saves does not move clock_, on which the
  // delay until a step is shown is measured.
  VirtualClock journalClock;
  std::vector<double> writtenAt, shownAt;
  // Each step is written once the screen shows the one before, as a second TARVO would.
  auto write = [&](std::string before, std::string name, std::string note,
                   std::array<double, 3> xyz) {
    // The texts and values are captured by copy, since the parameters are gone when the terminal
    // calls the condition. The writer, the clocks and the time lists belong to the test and are
    // shared by reference.
    return [&, before, name, note, xyz](const ScreenModel& s) {
      if (s.dump().find(before) == std::string::npos) return false;
      // The journal is created by the first write, while the browser is already waiting for it,
      // and then stays open for the later ones.
      if (!writer) {
        JournalOpen o = Journal::open(journalPathIn(dir_.path().string()), journalClock);
        EXPECT_EQ(o.status, JournalStatus::Ok) << o.message;
        writer = std::move(o.journal);
        EXPECT_TRUE(writer->startRun({"TARVO", dir_.path().string(), true, {}}));
      }
      journalClock.advance(1);
      saveStep(*writer, name, note, xyz);
      writtenAt.push_back(clock_.now());
      return true;
    };
  };
  // Like keep(), but it also notes the virtual time. The entries of shownAt and writtenAt pair up
  // by index because the script alternates between writing and showing.
  auto shown = [&](std::string text) {
    return [&, text](const ScreenModel& s) {
      if (s.dump().find(text) == std::string::npos) return false;
      shownAt.push_back(clock_.now());
      screens_.push_back(s.dump());
      return true;
    };
  };
  // A write waits for the screen that the previous step produced, so each new step has to arrive
  // through a separate read of the journal.
  terminal_.whenCondition(write("Waiting for TARVO.JNL", "S1", "NRM", {10, 2, 6}), {})
      .whenCondition(shown("Step 1/1 NRM"), {})
      .whenCondition(write("Step 1/1 NRM", "B2", "NRM", {-3, 4, -5}), {})
      .whenCondition(shown("\x10"
                           "B2"),
                     {})
      .whenCondition(write("\x10"
                           "B2",
                           "S1", "AF10", {8, 1, 4}),
                     {})
      .whenCondition(shown("Step 2/2 AF10"), keysOf("q"));
  run(*session);
  ASSERT_EQ(shownAt.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_LE(shownAt[i] - writtenAt[i], 1.0) << i;
  // It jumped back to S1 at the new step, with both steps drawn.
  std::vector<std::string> last = legibleRows(screens_[2]);
  // Index 2 is screen row 3, the first row of the list: S1 carries the marker and now counts two
  // steps.
  EXPECT_EQ(last[2].substr(0, 14), ">S1          2");
  // Index 21 is screen row 22, where the decay plot puts the labels of its steps.
  EXPECT_NE(last[21].find("NRM"), std::string::npos);
  EXPECT_NE(last[21].find("AF10"), std::string::npos);
}

// While following, the last steps' line to the origin is proposed and the note line says
// whether a further step is needed; F9 keeps the proposal. A series whose last steps run
// straight to the origin, and one whose last steps are straight but miss it.
TEST_F(ViewTest, FollowProposesTheComponentAndSaysWhenToStop) {
  VirtualClock journalClock;
  JournalOpen o = Journal::open(journalPathIn(dir_.path().string()), journalClock);
  ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
  ASSERT_TRUE(o.journal->startRun({"TARVO", dir_.path().string(), true, {}}));
  // A soft component (3, 3, -2) gone by AF20; the hard one (4, -2, 3) decays to the origin.
  const std::array<double, 3> h{4, -2, 3}, soft{3, 3, -2};
  auto at = [&](double kh, double ks) {
    return std::array<double, 3>{kh * h[0] + ks * soft[0], kh * h[1] + ks * soft[1],
                                 kh * h[2] + ks * soft[2]};
  };
  struct Step {
    const char* note;
    double kh, ks;
  } const series[] = {
      {"NRM", 1, 1}, {"AF10", 0.8, 0.4}, {"AF20", 0.6, 0}, {"AF40", 0.4, 0}, {"AF60", 0.2, 0}};
  for (const Step& st : series) {
    journalClock.advance(1);
    saveStep(*o.journal, "S1", st.note, at(st.kh, st.ks));
  }
  // Straight, but along a line that passes 5 units from the origin.
  for (int k = 0; k < 5; ++k) {
    journalClock.advance(1);
    saveStep(*o.journal, "M2", "AF" + std::to_string(10 * k), {5, 4.0 - k, 4.0 - k});
  }
  ASSERT_TRUE(o.journal->flushWaiting());

  auto session = prepare({"--follow"});
  ASSERT_TRUE(session) << err_.str();
  ViewState& st = session->state;
  auto screen = [&] { return legibleRows(viewScreen(st).dump()); };
  ASSERT_EQ(specimenAt(st, st.chosen)->name, "M2");
  std::vector<std::string> rows = screen();
  EXPECT_NE(rows[20].find("Proposed: none yet"), std::string::npos) << rows[20];
  // Why: the last three steps are straight but miss the origin.
  EXPECT_EQ(rows[21].substr(0, 29), " last 3: MAD 0.0\xF8 DANG 74.2\xF8 ") << rows[21];
  EXPECT_EQ(rows[23].find("A further step is needed"), 0u) << rows[23];
  EXPECT_NE(rows[23].find("no line to the origin yet"), std::string::npos) << rows[23];
  viewKey(st, std::string("\0C", 2), 0);  // F9: nothing to take
  EXPECT_FALSE(saveViewFit(*session, clock_));
  EXPECT_NE(st.status.find("Not saved"), std::string::npos);

  viewKey(st, std::string("\0H", 2), 0);  // up: S1
  ASSERT_EQ(specimenAt(st, st.chosen)->name, "S1");
  rows = screen();
  EXPECT_EQ(rows[20].substr(0, 29), " Proposed AF20..AF60 F9 take ") << rows[20];
  EXPECT_NE(rows[21].find("MAD 0.0"), std::string::npos) << rows[21];
  // Three steps on the line: not yet enough.
  st.status.clear();
  rows = screen();
  EXPECT_EQ(rows[23].find("A further step is needed"), 0u) << rows[23];
  // The fourth step on the line: no further step.
  journalClock.advance(1);
  saveStep(*o.journal, "S1", "AF80", at(0.1, 0));
  ASSERT_TRUE(o.journal->flushWaiting());
  ASSERT_TRUE(followJournal(*session));
  rows = screen();
  EXPECT_EQ(rows[20].substr(0, 29), " Proposed AF20..AF80 F9 take ") << rows[20];
  EXPECT_EQ(rows[23].find("No further step: the last 4 steps lie on a line to the"), 0u)
      << rows[23];
  viewKey(st, std::string("\0C", 2), 0);
  ASSERT_TRUE(saveViewFit(*session, clock_)) << st.status;
  // The save changed the journal: the next look reads it and leaves the outcome shown.
  followJournal(*session);
  EXPECT_EQ(st.status.find("Saved: line AF20..AF80 of S1"), 0u) << st.status;
  std::vector<Interpretation> kept = st.interpretations;
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].firstNote, "AF20");
  EXPECT_EQ(kept[0].lastNote, "AF80");
  EXPECT_EQ(kept[0].n, 4);
  EXPECT_EQ(kept[0].system, CoordinateSystem::Geographic);
  EXPECT_NEAR(kept[0].mad, 0, 1e-6);
  // F10: the site's screen, its one kept fit and no mean of one; any other key goes back.
  viewKey(st, std::string("\0D", 2), 0);
  rows = screen();
  EXPECT_EQ(rows[0].find("TARVO view - site A"), 0u) << rows[0];
  EXPECT_EQ(rows[2].substr(0, 30), " S1         line     AF20..AF8") << rows[2];
  EXPECT_EQ(rows[21].find("No site mean: "), 0u) << rows[21];
  viewKey(st, "x", 0);
  EXPECT_FALSE(st.siteScreen);
}

TEST_F(ViewTest, TheJournalsListIsReadAPageAtATime) {
  VirtualClock journalClock;
  JournalOpen o = Journal::open(journalPathIn(dir_.path().string()), journalClock);
  ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
  Journal& writer = *o.journal;
  ASSERT_TRUE(writer.startRun({"TARVO", dir_.path().string(), true, {}}));
  char name[8];
  for (int i = 0; i < 90; ++i) {
    std::snprintf(name, sizeof name, "P%02d", i / 2);  // 45 specimens of two steps each
    journalClock.advance(1);
    saveStep(writer, name, i % 2 ? "AF10" : "NRM", {10.0 + i, 2, 6});
  }
  auto session = prepare({});
  ASSERT_TRUE(session) << err_.str();
  ViewState& st = session->state;
  EXPECT_EQ(specimenCount(st), 45);
  EXPECT_LE(st.specimens.size(), 60u) << "a page, not the journal";
  EXPECT_EQ(st.chosen, 44);
  std::vector<std::string> rows = legibleRows(viewScreen(st).dump());
  // The list's last row (the fit panel stands under it).
  EXPECT_EQ(rows[15].substr(0, 14), ">P44         2");
  EXPECT_NE(rows[22].find("Step 2/2 AF10"), std::string::npos);

  viewKey(st, std::string("\0G", 2), 0);  // Home
  rows = legibleRows(viewScreen(st).dump());
  EXPECT_EQ(rows[2].substr(0, 4), ">P00");
  EXPECT_EQ(st.first, 0);
  viewKey(st, std::string("\0Q", 2), 0);  // PgDn
  viewKey(st, std::string("\0Q", 2), 0);
  EXPECT_EQ(st.chosen, 28);  // two pages of 14 rows
  rows = legibleRows(viewScreen(st).dump());
  EXPECT_EQ(rows[15].substr(0, 4), ">P28");
  viewKey(st, "p", 10);
  viewKey(st, "1", 10.5);
  viewKey(st, "7", 11);
  EXPECT_EQ(specimenAt(st, st.chosen)->name, "P17");

  // Followed, a look that finds nothing committed since reads nothing; a new Save is read
  // and shown, and only it is read.
  int pages = 0;
  auto inner = st.page;
  st.page = [&](int from, int count) {
    ++pages;
    return inner(from, count);
  };
  EXPECT_FALSE(followJournal(*session));
  EXPECT_EQ(pages, 0);
  journalClock.advance(1);
  saveStep(writer, "P03", "AF20", {1, 2, 3});
  EXPECT_TRUE(followJournal(*session));
  EXPECT_EQ(st.chosen, 3);
  EXPECT_EQ(specimenAt(st, 3)->steps.size(), 3u);
  EXPECT_EQ(st.step, 2);
  EXPECT_FALSE(followJournal(*session));
}

}  // namespace
}  // namespace tarvo
