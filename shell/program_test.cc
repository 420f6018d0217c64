/*
 * Checks the command line and help text by calling them directly, and the wired program through
 * the Scenario fixture with its scripted terminal and simulated instrument. Keys and answers for a
 * run are queued before it starts, because the run takes them from the script. Results are then
 * read from the exit status, the screen and the instrument.
 */
#include "shell/program.h"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/startup.h"
#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

TEST(CommandLine, OptionsAsTheOperatorTypesThem) {
  // A value may be the next argument or follow an equals sign. In --drive=B=/mnt/b only the first
  // equals sign ends the option name, leaving B=/mnt/b as the value; the drive letter a comes back
  // as A.
  CommandLineResult r =
      parseCommandLine({"--com1", "/dev/ttyUSB0", "--com2=/dev/ttyUSB1", "--drive", "a=/media/usb",
                        "--drive=B=/mnt/b", "--simulate"});
  ASSERT_TRUE(r.options) << r.error;
  EXPECT_EQ(r.options->com1, "/dev/ttyUSB0");
  EXPECT_EQ(r.options->com2, "/dev/ttyUSB1");
  ASSERT_EQ(r.options->drives.size(), 2u);
  EXPECT_EQ(r.options->drives[0], (std::pair<char, std::string>{'A', "/media/usb"}));
  EXPECT_EQ(r.options->drives[1], (std::pair<char, std::string>{'B', "/mnt/b"}));
  EXPECT_TRUE(r.options->simulate);
  EXPECT_FALSE(r.options->version);

  EXPECT_TRUE(parseCommandLine({"--version"}).options->version);
  EXPECT_TRUE(parseCommandLine({"--help"}).options->help);
  EXPECT_TRUE(parseCommandLine({}).options->com1.empty());
}

TEST(CommandLine, WhatIsNotUnderstoodIsRefusedWithAReason) {
  // The rows cover an unknown option, a missing value, a drive without a directory, a digit as
  // drive letter, a single dash, a bare word and two empty values. An empty --com2= is refused,
  // although an empty com2 field stands for the default port.
  const std::vector<std::string> bad[] = {
      {"--bogus"}, {"--com1"},   {"--drive", "A"}, {"--drive", "1=/x"},
      {"-x"},      {"simulate"}, {"--drive=A="},   {"--com2="},
  };
  for (const auto& args : bad) {
    CommandLineResult r = parseCommandLine(args);
    EXPECT_FALSE(r.options) << args[0];
    EXPECT_FALSE(r.error.empty()) << args[0];
  }
}

TEST(CommandLine, HelpNamesTheSimulatedStandardGainsAndPhases) {
  std::string help = helpText();
  SimOptions sim;
  for (float value : {sim.standardMagnetization, sim.standardVolume, sim.gainHigh, sim.phaseHigh,
                      sim.gainLow, sim.phaseLow}) {
    std::ostringstream shown;
    shown << value;
    EXPECT_NE(help.find(shown.str()), std::string::npos) << value;
  }
  EXPECT_NE(help.find("--drive X=DIR"), std::string::npos);
  EXPECT_EQ(usageText().rfind("usage: tarvo", 0), 0u);
}

struct ProgramTest : Scenario {};

TEST_F(ProgramTest, SimulatedOperatorFollowsTheSettingsAndTheKeys) {
  seedConfig(st.settings(),
             [&](InstrumentConfig& cfg) { cfg.holderType = 0; });  // Auto, as F7 would leave it
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenShape = 1; });
  // Changed settings reach the instrument through the wiring hooks, so a hook must run before its
  // options are compared.
  st.wiring().mountHolder();
  EXPECT_EQ(instrument.options().holderType, HolderType::Auto);
  EXPECT_EQ(instrument.options().shape, SpecimenShape::Cube);
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.holderType = 2; });
  st.wiring().mountHolder();
  st.wiring().placeAtPosition(4);
  EXPECT_EQ(instrument.position(), 4);
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenVolume = 7.5f; });
  st.wiring().placeInHolder(HolderContent::NewSpecimen);
  EXPECT_NE(instrument.describe().find("7.5"), std::string::npos) << instrument.describe();
}

TEST_F(ProgramTest, RunFromStartThroughTheMenuToTheExitEndsWithStatusZero) {
  writeStandardConfiguration();
  terminal.when("--> Switch ON the Spinner Magnetometer", " ");
  answer("--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ", "!");
  terminal.when(" --> Check the set parameters", std::vector<Key>{functionKey(10)});
  reply("    --> Confirm Exit [Y/N] ? ", "y");
  // Starts at a value other than 0, so the final check proves that runProgram returned.
  int status = -1;
  RunOutcome r = run([&] { status = runProgram(st); });
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(row(23).substr(51, 28), "      *** Program terminated");
  EXPECT_FALSE(console.keyLineShown());
  EXPECT_EQ(instrument.receivedBytes().back(), '\x1b');  // the instrument was told to stop
}

}  // namespace
}  // namespace tarvo
