/*
 * Checks the control commands and the program's option parsing with a real model and catalogue.
 * The first test feeds a table of lines to one model, so each line meets the state the earlier
 * ones left, and only the start of each answer is compared. The second follows one named rock
 * through several treatment steps. The third parses one long argument list, then a set of lists
 * that must be refused.
 */
#include "sim/control_commands.h"

#include <gtest/gtest.h>

#include "sim/tk4sim_options.h"

namespace tarvo {
namespace {

TEST(ControlCommandsTest, EachLineActsOnTheModelAndAnswersOneStatus) {
  InstrumentModel model;
  struct Case {
    const char* line;
    const char* status;  // expected beginning
  };
  // Order matters: "position 4" and "wobble 4" are refused with the range 1..3 because "holder
  // auto cube" came before them.
  const Case cases[] = {
      {"specimen 0.5 -0.25 2 8", "ok specimen 0.5 -0.25 2 A/m, 8 ccm; manual cylinder"},
      {"specimen 1 2", "error specimen X Y Z"},
      {"specimen 1 2 3 0", "error specimen X Y Z"},
      {"specimen 1 2 nan", "error specimen X Y Z"},
      {"polar 2 90 0", "ok specimen"},
      {"holder auto cube", "ok specimen"},
      {"holder sideways", "error unknown holder"},
      {"position 3", "ok"},
      {"position 4", "error position 1..3"},
      {"standard", "ok standard 10 A/m, 5 ccm"},
      {"empty", "ok empty holder"},
      {"noise -1", "error noise"},
      {"fault slow 20", "ok fault slow, a byte every 20 ms"},
      {"delivery sideways", "error unknown command"},
      {"delivery block", "ok each reply line in one block"},
      {"fault noise 0", "error noise"},
      {"fault sideways", "error unknown fault"},
      {"clear", "ok pending faults cleared"},
      {"wobble 3 25", "ok wobble at position 3, 1 reading(s)"},
      {"wobble 2 -10 4", "ok wobble at position 2, 4 reading(s)"},
      {"wobble 4", "error wobble K: position 1..3"},  // the automatic holder's
      {"wobble 1 180", "error wobble K DEG"},
      {"wobble 1 30 0", "error wobble K DEG N"},
      {"frobnicate", "error unknown command: frobnicate"},
  };
  for (const Case& c : cases) {
    ControlResult r = runControlCommand(model, c.line);
    // rfind with start 0 can match only at the beginning, so a result of 0 means the status starts
    // with the expected text.
    EXPECT_EQ(r.status.rfind(c.status, 0), 0u) << c.line << " -> " << r.status;
    EXPECT_FALSE(r.quit);
  }
  // The refused "position 4", "holder sideways" and "delivery sideways" must not have undone what
  // the accepted lines set.
  EXPECT_EQ(model.position(), 3);
  EXPECT_EQ(model.options().holderType, HolderType::Auto);
  EXPECT_TRUE(model.options().blockReplies);

  // Declination 90 at inclination 0 points along Y, so modulus 2 gives y = 2. The cosine of 90
  // degrees is not exactly 0 in floating point, hence the tolerance.
  runControlCommand(model, "polar 2 90 0");
  EXPECT_NEAR(model.specimenMagnetization().y, 2.0f, 1e-5f);
  EXPECT_NEAR(model.specimenMagnetization().x, 0.0f, 1e-5f);
  EXPECT_EQ(runControlCommand(model, "fault hangup").line, ControlResult::LineAction::HangUp);
  EXPECT_TRUE(model.lineDown());
  EXPECT_TRUE(runControlCommand(model, "quit").quit);
  EXPECT_EQ(runControlCommand(model, "   ").status, "");
  EXPECT_EQ(runControlCommand(model, "# a note").status, "");
}

TEST(ControlCommandsTest, RockPlacesANamedSpecimenAtTheNotesStep) {
  InstrumentModel model;
  SpecimenCatalogue shelf;
  EXPECT_EQ(runControlCommand(model, "rock A1 NRM").status.rfind("error", 0), 0u);  // no shelf
  EXPECT_EQ(runControlCommand(model, "rock", &shelf).status.rfind("error", 0), 0u);
  EXPECT_EQ(runControlCommand(model, "rock A1", &shelf).status.rfind("ok specimen", 0), 0u);
  // A copy, so the expected vectors below are computed from the rock as it was first made.
  const SimulatedRock rock = shelf.find("A1")->rock;
  struct Case {
    const char* line;
    TreatmentStep step;
  };
  // The lower-case "a1" must find the same rock as "A1"; a second rock would also show in
  // shelf.size() below.
  const Case cases[] = {
      {"rock A1 AF 20", {Treatment::AlternatingField, 20}},
      {"rock a1 T350", {Treatment::Thermal, 350}},
      {"rock A1 NRM", {Treatment::None, 0}},
  };
  for (const Case& c : cases) {
    runControlCommand(model, c.line, &shelf);
    SimVector want = magnetizationAfter(rock, c.step);
    SimVector got = model.specimenMagnetization();
    EXPECT_EQ(got.x, want.x) << c.line;
    EXPECT_EQ(got.y, want.y) << c.line;
    EXPECT_EQ(got.z, want.z) << c.line;
  }
  EXPECT_EQ(shelf.size(), 1u);
  EXPECT_NE(controlCommandHelp().find("rock NAME [NOTE]"), std::string::npos);
}

TEST(Tk4simOptionsTest, ParsesTheModelsSettingsAndRejectsNonsense) {
  // Both ways of passing a value occur here: "--volume=8" in one word, and an option followed by
  // its value.
  Tk4simArguments a = parseTk4simArguments(
      {"--polar", "1,0,90",       "--volume=8", "--holder",   "semiauto", "--shape",
       "cube",    "--holder-p2",  "1e-5,-2e-5", "--standard", "12,6",     "--gain-low",
       "70.5",    "--phase-high", "-40",        "--noise",    "0.001",    "--seed",
       "7",       "--time-scale", "0",          "--link",     "/tmp/x",   "--content",
       "empty"});
  // Stops the test if parsing failed, since a.options is dereferenced next.
  ASSERT_TRUE(a.options) << a.error;
  const SimOptions& s = a.options->sim;
  EXPECT_NEAR(s.specimen.z, 1.0f, 1e-6f);
  EXPECT_EQ(s.volume, 8.0f);
  EXPECT_EQ(s.holderType, HolderType::SemiAuto);
  EXPECT_EQ(s.shape, SpecimenShape::Cube);
  // The first index 1 stands for position 2, the second for the second number of the pair.
  EXPECT_EQ(s.autoHolderRemanence[1][1], -2e-5f);
  EXPECT_EQ(s.standardMagnetization, 12.0f);
  EXPECT_EQ(s.gainLow, 70.5f);
  EXPECT_EQ(s.phaseHigh, -40.0f);
  EXPECT_EQ(s.seed, 7u);
  EXPECT_EQ(s.timeScale, 0.0);
  EXPECT_EQ(a.options->link, "/tmp/x");
  EXPECT_EQ(a.options->content, Tk4simOptions::Content::Empty);

  // Covers values out of range, a missing component, a missing value, an unknown option and a
  // stray word.
  for (auto bad : std::vector<std::vector<std::string>>{{"--volume", "0"},
                                                        {"--specimen", "1,2"},
                                                        {"--time-scale", "-1"},
                                                        {"--link"},
                                                        {"--frobnicate", "1"},
                                                        {"stray"}}) {
    EXPECT_FALSE(parseTk4simArguments(bad).options) << bad[0];
  }
  EXPECT_TRUE(parseTk4simArguments({"--help"}).options->help);
}

}  // namespace
}  // namespace tarvo
