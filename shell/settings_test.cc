/*
 * Runs the settings commands against a configuration on disk, a scripted terminal and a simulated
 * instrument. Most tests queue the answers, call a command inside run() and then compare the
 * settings in memory, the saved file, the bell count and the menu request. The F7 tests instead
 * enter through a bound function key, because that command arms the same key again inside its own
 * handler. Bells and received bytes add up over a test, so each is measured from a mark taken just
 * before the step under test.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogue/configuration.h"
#include "dialogue/link_check.h"
#include "files/config_file.h"
#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

// The first two values are the standard holder's pair, the other six the three automatic holder
// pairs. None is zero, so both rescaling and clearing show in every value.
constexpr float kOldHolder[] = {0.0012f,  -0.0003f, 0.0004f, 0.0001f,
                                -0.0002f, 0.0003f,  0.0001f, -0.0005f};

// Each test starts from the standard configuration loaded from its file, with the holder values
// then put in through the settings. For k = 2 the pair takes kOldHolder[6] and kOldHolder[7], the
// last two.
struct SettingsTest : Scenario {
  void SetUp() override {
    writeStandardConfiguration();
    ASSERT_TRUE(loadConfiguration(st, ConfigLoadMode::Reload));
    st.settings().keepStandardHolderRemanence({kOldHolder[0], kOldHolder[1]});
    std::array<ComponentPair, 3> pairs{};
    for (int k = 0; k < 3; ++k) pairs[k] = {kOldHolder[2 + 2 * k], kOldHolder[3 + 2 * k]};
    st.settings().keepAutoHolderRemanence(pairs);
  }

  // The configuration as it stands in ZUZOR4.CFG now.
  InstrumentConfig savedConfig() const {
    // Reads the file into a separate object, so a test can tell what was saved from what merely
    // changed in memory.
    InstrumentConfig saved;
    bool holderReady = false;
    EXPECT_EQ(loadConfigurationFile(hostPath(kConfigurationFileName), saved, holderReady),
              ConfigLoadStatus::Ok);
    return saved;
  }

  // Returns the values in the order of kOldHolder, so whole vectors can be compared.
  std::vector<float> holderValues() const {
    const InstrumentConfig& c = st.settings().config();
    std::vector<float> v = {c.standardHolderRemanence[0], c.standardHolderRemanence[1]};
    for (const ComponentPair& p : c.autoHolderRemanence) v.insert(v.end(), p.begin(), p.end());
    return v;
  }

  // Binds `handler` to function key `key` as the menu does and queues the press; it must
  // come first in the script. runFromKeys then steps until the handler asks for a restart.
  void pressFirst(int key, void (*handler)(RunState&)) {
    console.setKeyHandler(key, [this, handler] { handler(st); });
    console.armKey(key);
    terminal.press(functionKey(key));
  }
  // The loop ends as soon as a restart is requested. A test that runs a second command must clear
  // the menu request first, or the loop would stop before taking a single key.
  RunOutcome runFromKeys() {
    return run([&] {
      while (st.menu().request() != MenuRequest::Restart) console.step();
    });
  }

  // Makes the link through the same check the program uses. That check may exchange bytes with the
  // instrument, so tests take their mark of the received bytes after this call.
  void linkUp() {
    ASSERT_EQ(run([&] { checkLink(st.wiring(), st.settings(), st.link()); }).end, RunEnd::Returned);
    ASSERT_TRUE(st.link().linkOk());
  }
};

// ---- F3 ----

TEST_F(SettingsTest, OrientationParametersAreAskedUntilEachIsLegal) {
  struct Case {
    // Queued strictly from P1 to P4, since the editor does not go on to the next parameter until
    // the current one is legal.
    std::vector<std::string> answers[4];  // typed per parameter, the legal one last
    std::array<float, 4> entered;
    int refusals;  // beeps for illegal values
  };
  const std::vector<Case> cases = {
      {{{"6"}, {"90"}, {"12"}, {"0"}}, {6, 90, 12, 0}, 0},
      {{{"7", "6"}, {"45", "90"}, {"15", "12"}, {""}}, {6, 90, 12, 0}, 3},
      // 5.6 rounds to 6 and is legal; it is kept as typed.
      {{{"5.6"}, {""}, {"3"}, {"90"}}, {5.6f, 0, 3, 90}, 0},
      // An empty answer is 0: illegal for P1 and P3. Letters are asked again.
      {{{"", "abc", "9"}, {"-90", "0"}, {"", "13", "8.6"}, {"0.1", "90"}}, {9, 0, 8.6f, 90}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0].front());
    // With the flag down the editor asks all four parameters and gives no opening beep, so the
    // bells counted below come from refused answers alone.
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.orientationIllegal = false; });
    st.menu().clear();
    for (int k = 1; k <= 4; ++k)
      for (const std::string& a : c.answers[k - 1])
        answer(" Enter orientation parameter P" + std::to_string(k) + " ", a);
    int bells = terminal.bells();
    ASSERT_EQ(run([&] { editOrientationParameters(st); }).end, RunEnd::Returned);
    EXPECT_EQ(st.settings().config().enteredOrientationParams, c.entered);
    EXPECT_EQ(st.settings().config().orientationParams, c.entered);
    EXPECT_FALSE(st.settings().config().orientationIllegal);
    // In the last case the five bells are for the empty P1, the -90, the empty P3, the 13 and the
    // 0.1. The letters abc add none, because the number prompt repeats by itself before the
    // legality check is reached.
    EXPECT_EQ(terminal.bells() - bells, c.refusals);
    EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
    // The file holds whole numbers.
    std::array<float, 4> saved = savedConfig().orientationParams;
    // The typed 5.6 stays 5.6 in memory but is 6 in the file, and 8.6 becomes 9.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(saved[k], std::round(c.entered[k]));
  }
}

TEST_F(SettingsTest, CorrectionFormAsksOnlyTheIllegalParameterOnItsOwnRow) {
  // Only the 15 for P3 is illegal here. Entering the set raises the flag that puts the editor into
  // its correction form, where a legal parameter is passed over without a question.
  st.settings().enterOrientationParameters({12, 0, 15, 90});
  ASSERT_TRUE(st.settings().config().orientationIllegal);
  // Both rows must show at the same moment before the keys are given. Parameter k is asked on row
  // 19 + k, so P3 belongs on row 22 while the alert stands on row 19.
  terminal.whenCondition(
      [](const ScreenModel& s) {
        return s.rowText(19).starts_with(" ### Illegal Orientation Parameter") &&
               s.rowText(22).starts_with(" Enter orientation parameter P3 ? ");
      },
      keysOf("6\r"));
  int bells = terminal.bells();
  // Any other question would wait for an answer the script does not give.
  ASSERT_EQ(run([&] { editOrientationParameters(st); }).end, RunEnd::Returned);
  EXPECT_EQ(terminal.bells() - bells, 1);  // the correction form's warning
  EXPECT_EQ(st.settings().config().orientationParams, (std::array<float, 4>{12, 0, 6, 90}));
  EXPECT_FALSE(st.settings().config().orientationIllegal);
}

// ---- F4 ----

TEST_F(SettingsTest, NewVolumeRescalesHolderValuesByOldOverNew) {
  // Going from 10 to 5 gives a factor of 10 / 5 = 2. Doubling a float is exact, so the expected
  // values bring in no rounding of their own.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenVolume = 10; });
  std::string refused;
  answer(" Enter specimen volume [ccm] ", "20");
  // Keeps the screen as it was when the message appeared; the string stays empty if 20, above the
  // limit of 15.5, is not refused.
  snapshot(" Illegal value", &refused);
  answer(" Enter specimen volume [ccm] ", "5");
  ASSERT_EQ(run([&] { editSpecimenVolume(st); }).end, RunEnd::Returned);
  EXPECT_NE(refused, "");
  EXPECT_EQ(st.settings().config().specimenVolume, 5);
  std::vector<float> doubled;
  for (float v : kOldHolder) doubled.push_back(2 * v);
  EXPECT_EQ(holderValues(), doubled);
  InstrumentConfig saved = savedConfig();
  EXPECT_FLOAT_EQ(saved.specimenVolume, 5);
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
}

TEST_F(SettingsTest, VolumeLimitsAreInclusive) {
  struct Case {
    std::string typed;
    bool accepted;
  };
  const std::vector<Case> cases = {{"0.01", true}, {"15.5", true}, {"15.51", false},
                                   {"0", false},   {"", false},    {"-3", false},
                                   {"1e9", false}, {"ten", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The starting volume of 2 is neither a typed value nor the fallback answer 1, so a volume
    // left unchanged cannot pass for a new one.
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenVolume = 2; });
    answer(" Enter specimen volume [ccm] ", c.typed);
    // A refused value is followed by a legal one; "ten" is asked again by the prompt itself.
    if (!c.accepted) answer(" Enter specimen volume [ccm] ", "1");
    int bells = terminal.bells();
    ASSERT_EQ(run([&] { editSpecimenVolume(st); }).end, RunEnd::Returned);
    EXPECT_FLOAT_EQ(st.settings().config().specimenVolume, c.accepted ? std::stof(c.typed) : 1.0f);
    // An out-of-range number, with the empty answer counting as 0, rings once. The word ten never
    // becomes a number, so the range check does not see it and no bell sounds.
    EXPECT_EQ(terminal.bells() - bells, c.accepted || c.typed == "ten" ? 0 : 1);
  }
}

TEST_F(SettingsTest, FirstVolumeOfANewConfigurationZeroesHolderValues) {
  // With an old volume of 0 the factor old / new is 0 / 8 = 0, so the holder values vanish instead
  // of being rescaled.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenVolume = 0; });
  answer(" Enter specimen volume [ccm] ", "8");
  ASSERT_EQ(run([&] { editSpecimenVolume(st); }).end, RunEnd::Returned);
  EXPECT_EQ(holderValues(), std::vector<float>(8, 0.0f));
}

// A dialogue hides and disarms the keys: a function key pressed at its prompt is an
// ordinary key that the line editor refuses.
TEST_F(SettingsTest, FunctionKeysPressedAtAPromptDoNotRunTheirCommands) {
  bool ran = false;
  console.setKeyHandler(7, [&] { ran = true; });
  // Arms the keys beforehand; otherwise the handler would stay silent even if the dialogue failed
  // to disarm them.
  console.armFunctionKeys();
  // The prompt is shown with a question mark and a blank after the text passed to it, so a script
  // that waits on the screen itself has to include them.
  terminal.when(" Enter specimen volume [ccm] ? ", {functionKey(7), functionKey(4)});
  answer(" Enter specimen volume [ccm] ", "5");
  ASSERT_EQ(run([&] { editSpecimenVolume(st); }).end, RunEnd::Returned);
  EXPECT_FALSE(ran);
  EXPECT_EQ(st.settings().config().specimenVolume, 5);
  EXPECT_FALSE(console.isArmed(7));
}

// ---- F6 ----

TEST_F(SettingsTest, NewStandardIsCheckedAndMarksTheInstrumentUncalibrated) {
  // A new standard resets the gains to 1.0 but must leave both phases as they were, so they are
  // noted before the command runs.
  float phaseHigh = st.settings().config().phaseHigh;
  float phaseLow = st.settings().config().phaseLow;
  const std::string magnetization = " Enter Calibration Standard Magnetization [A/m] ";
  const std::string volume = " Enter Calibration Standard Volume [ccm]        ";
  // 4.99 and 20.5 lie just outside 5 to 20, and 0.5 and 16.01 outside 1 to 16, which makes the
  // four bells; x is asked again silently. The accepted 5 and 1 are the lower limits themselves.
  for (const char* typed : {"4.99", "20.5", "x", "5"}) answer(magnetization, typed);
  for (const char* typed : {"0.5", "16.01", "1"}) answer(volume, typed);
  int bells = terminal.bells();
  ASSERT_EQ(run([&] { editCalibrationStandard(st); }).end, RunEnd::Returned);
  EXPECT_EQ(terminal.bells() - bells, 4);
  EXPECT_EQ(st.settings().config().standardMagnetization, 5);
  EXPECT_EQ(st.settings().config().standardVolume, 1);
  EXPECT_EQ(st.settings().config().activeGain, 1.0f);
  EXPECT_EQ(st.settings().config().gainHigh, 1.0f);
  EXPECT_EQ(st.settings().config().gainLow, 1.0f);
  EXPECT_EQ(st.settings().config().phaseHigh, phaseHigh);
  EXPECT_EQ(st.settings().config().phaseLow, phaseLow);
  InstrumentConfig saved = savedConfig();
  EXPECT_FLOAT_EQ(saved.standardMagnetization, 5);
  EXPECT_FLOAT_EQ(saved.gainHigh, 1);
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
}

// ---- F7 ----

TEST_F(SettingsTest, HolderTypeCyclesBackToItsStartAskingTheShapeForAutoAndSemiAuto) {
  // The three steps below rely on starting at Manual, whose successor wraps round: (2 + 1) % 3 =
  // 0, which is Auto.
  ASSERT_EQ(holderTypeOf(st.settings().config()), HolderType::Manual);
  std::string before = readFile(kConfigurationFileName);

  // Manual -> Auto: F7, pressed again inside its own handler, chooses the cylinder.
  pressFirst(7, cycleHolderType);
  std::string asked;
  snapshot(" --> Select Specimen Type", &asked);
  terminal.when(" --> Select Specimen Type", {functionKey(7)});
  ASSERT_EQ(runFromKeys().end, RunEnd::Returned);
  EXPECT_NE(asked.find(" *** Auto Holder is selected"), std::string::npos);
  EXPECT_EQ(holderTypeOf(st.settings().config()), HolderType::Auto);
  EXPECT_EQ(specimenShapeOf(st.settings().config()), SpecimenShape::Cylinder);
  EXPECT_EQ(st.specimen().positionSet(), ManualPositionSet::TwoPositions);
  // Auto leaves the holder not ready; of the three types, only the SemiAuto branch of the command
  // sets it ready.
  EXPECT_FALSE(st.specimen().holderReady());
  EXPECT_FALSE(console.isArmed(7));
  EXPECT_FALSE(console.isArmed(8));

  // Auto -> SemiAuto: F8 and a confirmed cube; the holder is ready at once.
  st.menu().clear();
  pressFirst(7, cycleHolderType);
  terminal.when(" *** SemiAuto Holder is selected", {functionKey(8)});
  // The q is refused with a bell and the question stays open; the lower-case y then counts as Y.
  terminal.when("CUBIC specimen [Y/N] ?", "qy");
  int bells = terminal.bells();
  ASSERT_EQ(runFromKeys().end, RunEnd::Returned);
  EXPECT_EQ(terminal.bells() - bells, 1);  // "q"
  EXPECT_EQ(holderTypeOf(st.settings().config()), HolderType::SemiAuto);
  EXPECT_EQ(specimenShapeOf(st.settings().config()), SpecimenShape::Cube);
  EXPECT_TRUE(st.specimen().holderReady());

  // SemiAuto -> Manual: nothing is asked.
  st.menu().clear();
  pressFirst(7, cycleHolderType);
  ASSERT_EQ(runFromKeys().end, RunEnd::Returned);
  EXPECT_EQ(holderTypeOf(st.settings().config()), HolderType::Manual);
  EXPECT_EQ(st.specimen().positionSet(), ManualPositionSet::FourPositions);
  EXPECT_EQ(row(9).substr(0, 7), " Manual");

  // Not saved: the next save of another command takes it to the file.
  EXPECT_EQ(readFile(kConfigurationFileName), before);
}

TEST_F(SettingsTest, RefusingTheCubeKeepsThePreviousShape) {
  // Starts at Manual with a cube, so F7 leads to Auto and asks for the shape. Answering N ends the
  // choice without setting a shape, which leaves the cube in place; it does not fall back to the
  // cylinder.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.holderType = 2; });
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenShape = 1; });
  pressFirst(7, cycleHolderType);
  // Keys other than Y and N, F1 among them, ask again.
  terminal.when(" --> Select Specimen Type", {functionKey(8)});
  terminal.when("CUBIC specimen [Y/N] ?", {functionKey(1), Key{'n'}});
  ASSERT_EQ(runFromKeys().end, RunEnd::Returned);
  EXPECT_EQ(specimenShapeOf(st.settings().config()), SpecimenShape::Cube);
}

// ---- F8 ----

TEST_F(SettingsTest, SpeedChangedTwiceReturnsButLeavesHolderValuesZero) {
  // The speed command is sent only when the link is up, so without this the instrument would
  // receive nothing to compare.
  linkUp();
  std::size_t mark = instrument.receivedBytes().size();
  // Copied before the change, to show that the active gain and phase are taken from the stored
  // low-speed pair.
  const float gainLow = st.settings().config().gainLow, phaseLow = st.settings().config().phaseLow;

  terminal.when(" --> Change the speed [Y/N] ?", "Y");
  ASSERT_EQ(run([&] { changeRotationSpeed(st); }).end, RunEnd::Returned);
  EXPECT_EQ(rotationSpeedOf(st.settings().config()), RotationSpeed::Low);
  EXPECT_EQ(st.settings().config().activeGain, gainLow);
  EXPECT_EQ(st.settings().config().activePhase, phaseLow);
  EXPECT_EQ(holderValues(), std::vector<float>(8, 0.0f));
  EXPECT_EQ(rotationSpeedOf(savedConfig()), RotationSpeed::Low);

  st.menu().clear();
  terminal.when(" --> Change the speed [Y/N] ?", "y");
  std::string shown;
  snapshot(" *** High Speed is selected", &shown);
  ASSERT_EQ(run([&] { changeRotationSpeed(st); }).end, RunEnd::Returned);
  EXPECT_EQ(rotationSpeedOf(st.settings().config()), RotationSpeed::High);
  EXPECT_EQ(st.settings().config().activeGain, st.settings().config().gainHigh);
  // Returning to the first speed brings back its gain, but the holder values stay lost until they
  // are measured again.
  EXPECT_EQ(holderValues(), std::vector<float>(8, 0.0f));
  // One letter for each change, l for low and then h for high.
  EXPECT_EQ(instrument.receivedBytes().substr(mark), "lh");
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
}

TEST_F(SettingsTest, SpeedQuestionRepeatsOnOtherKeysAndNoChangesNothing) {
  linkUp();
  std::size_t mark = instrument.receivedBytes().size();
  std::vector<float> before = holderValues();
  console.armFunctionKeys();
  // F8 itself is disarmed by the dialogue and counts as an ordinary key here.
  terminal.when(" --> Change the speed [Y/N] ?", {Key{'x'}, functionKey(8), Key{'N'}});
  int bells = terminal.bells();
  ASSERT_EQ(run([&] { changeRotationSpeed(st); }).end, RunEnd::Returned);
  // One bell for x and one for F8; the N settles the question silently.
  EXPECT_EQ(terminal.bells() - bells, 2);
  EXPECT_EQ(rotationSpeedOf(st.settings().config()), RotationSpeed::High);
  EXPECT_EQ(holderValues(), before);
  EXPECT_EQ(instrument.receivedBytes().substr(mark), "");
  // The menu restarts after a refusal too, because the command saves and requests it whatever the
  // answer was.
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
}

// ---- F2 ----

TEST_F(SettingsTest, TectonicCorrectionCyclesAndIsNeverSaved) {
  // With the file gone beforehand, finding none at the end proves that no toggle wrote the
  // configuration.
  std::filesystem::remove(hostPath(kConfigurationFileName));
  st.link().setLinkOk(true);
  std::vector<std::string> shown;
  // The run starts at Tilt, so the first toggle gives Full; the fourth repeats it to show that the
  // cycle closes after three.
  for (TectonicCorrection expected : {TectonicCorrection::Full, TectonicCorrection::None,
                                      TectonicCorrection::Tilt, TectonicCorrection::Full}) {
    st.menu().clear();
    toggleTectonicCorrection(st);
    EXPECT_EQ(st.settings().tectonic(), expected);
    EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
    shown.push_back(row(4).substr(0, 5));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{" Full", " None", " Tilt", " Full"}));
  EXPECT_FALSE(fileExists(kConfigurationFileName));
}

}  // namespace
}  // namespace tarvo
