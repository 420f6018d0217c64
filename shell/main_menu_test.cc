/*
 * Drives the menu cycle and its wait pass against a simulated instrument, a scripted terminal and
 * a simulated clock, and checks what a cycle leaves on the screen, on the function keys, in the
 * settings and on the serial line. A test first shapes the configuration, then usually brings the
 * link up, queues key presses that fire when a given text shows, and runs one or more cycles. The
 * outcome tells how a run ended: Returned means the code under test came back, Stuck that it waits
 * for input nobody supplies, Terminated that the program ended. Bytes and bells are counted from a
 * mark taken just before the step under test, so earlier traffic does not disturb the comparison.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dialogue/configuration.h"
#include "dialogue/link_check.h"
#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

// Label and armed state are compared together, since a key can keep a label and still not act, or
// lose its label and its action separately.
struct KeyState {
  std::string label;
  bool armed;
  bool operator==(const KeyState&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print keys in a
// failed comparison, for example " MEAS " armed. The quotes make the blanks of a label countable.
std::ostream& operator<<(std::ostream& out, const KeyState& k) {
  return out << '"' << k.label << '"' << (k.armed ? " armed" : "");
}

struct MainMenuTest : Scenario {
  void SetUp() override {
    writeStandardConfiguration();
    ASSERT_TRUE(loadConfiguration(st, ConfigLoadMode::Reload));
  }

  // Runs the real link check, so its own bytes reach the instrument here; a test takes its mark
  // afterwards. The ASSERTs leave only this helper when they fail, not the calling test.
  void linkUp() {
    ASSERT_EQ(run([&] { checkLink(st.wiring(), st.settings(), st.link()); }).end, RunEnd::Returned);
    ASSERT_TRUE(st.link().linkOk());
  }

  // Before the link comes up. The simulated holder is left in its initial position, as a
  // previous session leaves it, so that the first "r" takes the time of a real move.
  void useAutoHolder() {
    // The settings and the simulated instrument are told of the holder separately and must agree.
    // The type is stored as a float in the configuration, hence the cast.
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) {
      cfg.holderType = static_cast<float>(HolderType::Auto);
    });
    instrument.setHolderType(HolderType::Auto, SpecimenShape::Cylinder);
    instrument.receive('y', clock.now());
    clock.advance(10);  // its "Ok" falls due before the line is opened, and is lost
  }

  // Element n - 1 belongs to function key Fn, so keys()[8] is F9.
  std::vector<KeyState> keys() const {
    std::vector<KeyState> k;
    for (int n = 1; n <= 10; ++n) k.push_back({console.keyLabel(n), console.isArmed(n)});
    return k;
  }

  // Presses `key` once the menu waits with `rowText` at the start of `row`.
  void pressAtMenu(int row, std::string rowText, Key key) {
    // Row 23 shows that the cycle has finished its preparation; the second row tells one cycle
    // from another. Several presses can therefore be queued before the first cycle and still fall
    // into different ones.
    terminal.whenCondition(
        [row, rowText](const ScreenModel& s) {
          return s.rowText(23).starts_with(" --> Check the set parameters") &&
                 s.rowText(row).starts_with(rowText);
        },
        {key});
  }

  // Records the clock when `text` first shows.
  void timeWhen(std::string text, double* at) {
    // The predicate does the recording and no key is pressed. `at` is written while a later run is
    // under way, so the variable must live until that run has ended.
    terminal.whenCondition(
        [this, text, at](const ScreenModel& s) {
          if (s.dump().find(text) == std::string::npos) return false;
          *at = clock.now();
          return true;
        },
        {});
  }

  std::string sentSince(std::size_t mark) const { return instrument.receivedBytes().substr(mark); }
};

// Blank labels come in two widths: blanking all function keys leaves five spaces, withdrawing a
// single key without giving a width leaves six. The width thus shows which of the two happened
// last.
const std::string kFive(5, ' ');
const std::string kSix(6, ' ');

// runMainMenu has no normal return, so with no key queued Stuck is the expected end.
TEST_F(MainMenuTest, EntryDrawsThePanelChecksTheLinkAndWaits) {
  instrument.injectFault(Fault::NoReply);
  RunOutcome r = run([&] { runMainMenu(st); });
  EXPECT_EQ(r.end, RunEnd::Stuck);
  EXPECT_EQ(row(4).substr(0, 3), "  1");  // no link: the port, not the tectonic mode
  EXPECT_EQ(row(20).substr(0, 31), " ### RS-232 Communication Error");
  EXPECT_EQ(row(23).substr(0, 32), " --> Press F2 Key to check again");
  // The link check redraws the panel through the hook the menu provides.
  ASSERT_TRUE(st.wiring().drawsStatusPanel());
  // Clearing first makes sure that the text found in row 1 was drawn by the hook and not left over
  // from the run above.
  console.clearScreenArea();
  st.wiring().drawStatusPanel();
  EXPECT_EQ(row(1).substr(0, 24), " --> Select Function Key");
}

TEST_F(MainMenuTest, WithoutLinkOnlyPortChangeAndExitAct) {
  instrument.injectFault(Fault::NoReply);  // the link check's "a"
  ASSERT_EQ(run([&] { checkLink(st.wiring(), st.settings(), st.link()); }).end, RunEnd::Returned);
  ASSERT_FALSE(st.link().linkOk());
  std::string cfg = readFile(kConfigurationFileName);

  ASSERT_EQ(run([&] { prepareMenuCycle(st); }).end, RunEnd::Returned);
  std::vector<KeyState> expected(10, KeyState{kFive, false});
  expected[1] = {" Com ", true};
  expected[9] = {" Exit ", true};
  EXPECT_EQ(keys(), expected);
  EXPECT_TRUE(console.keyLineShown());
  EXPECT_EQ(row(23).substr(0, 32), " --> Press F2 Key to check again");

  // The other keys are ordinary keys now; the port question refuses them and "N" tests
  // the same port again, which answers this time.
  terminal.when(" --> Press F2 Key to check again",
                {functionKey(1), functionKey(3), functionKey(7), functionKey(9), functionKey(2)});
  terminal.when(" --> Change to COM2 [Y/N] ?", "N");
  ASSERT_EQ(run([&] {
              while (!menuWaitPass(st)) {
              }
            }).end,
            RunEnd::Returned);
  // The injected fault was used up by the first check, so testing the same port again succeeds.
  // With "N" the port stays 1 and the configuration file stays unchanged.
  EXPECT_TRUE(st.link().linkOk());
  EXPECT_EQ(st.settings().config().serialPort, 1);
  EXPECT_EQ(readFile(kConfigurationFileName), cfg);
  EXPECT_EQ(holderTypeOf(st.settings().config()), HolderType::Manual);
}

// A manual holder needs no positioning, so the speed command is the only byte the cycle sends.
TEST_F(MainMenuTest, LinkedManualMenuIsReadyAndSendsTheSpeed) {
  linkUp();
  std::size_t mark = instrument.receivedBytes().size();
  RunOutcome r = run([&] { runMenuCycle(st); });
  EXPECT_EQ(r.end, RunEnd::Stuck);  // waiting for a key
  // F10 is " Exit" with five characters here: labelMenuKeys writes " Exit ", but the first wait
  // pass has already relabelled it.
  std::vector<KeyState> expected = {
      {" MEAS ", true}, {" Tecto", true}, {" OPar ", true}, {" SVol ", true}, {"  CAL ", true},
      {"  Std ", true}, {" HType", true}, {" Speed", true}, {" CORR ", true}, {" Exit", true}};
  EXPECT_EQ(keys(), expected);
  EXPECT_EQ(row(20).substr(0, 15), " *** TK-4 READY");
  EXPECT_EQ(row(23).substr(0, 29), " --> Check the set parameters");
  EXPECT_EQ(row(4).substr(0, 5), " Tilt");
  EXPECT_EQ(row(1).substr(69, 10), "High speed");
  EXPECT_EQ(sentSince(mark), "h");
}

TEST_F(MainMenuTest, AutoHolderIsInitialisedInEveryCycle) {
  useAutoHolder();
  linkUp();
  std::size_t mark = instrument.receivedBytes().size();
  // F2 with a link toggles the tectonic mode, which restarts the menu.
  pressAtMenu(4, " Tilt", functionKey(2));
  // Both presses are queued up front. The first cycle shows " Tilt" and F2 ends it, the second
  // shows " Full" and F2 ends it, the third finds no press left and gets stuck.
  pressAtMenu(4, " Full", functionKey(2));
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Returned);
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Returned);
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
  EXPECT_EQ(row(20).substr(0, 16), " *** TK-4A READY");
  EXPECT_EQ(row(1).substr(69, 10), "High speed");
  // Three cycles, each sending rest position, initial position and high speed in that order. The
  // two toggles went from Tilt over Full to None.
  EXPECT_EQ(sentSince(mark), "ryhryhryh");
  EXPECT_TRUE(st.specimen().holderReady());
  EXPECT_EQ(st.specimen().positionSet(), ManualPositionSet::TwoPositions);
  EXPECT_EQ(st.settings().tectonic(), TectonicCorrection::None);
  EXPECT_TRUE(console.isArmed(1));
  EXPECT_EQ(console.keyLabel(1), " MEAS ");
}

TEST_F(MainMenuTest, InterruptedHolderRoutineIsReportedAndWaitedFor) {
  useAutoHolder();
  linkUp();
  st.specimen().resetHolderStep();
  // Two advances take the step away from 1, the one value at which the initialisation gives no
  // warning.
  st.specimen().advanceHolderStep();
  st.specimen().advanceHolderStep();
  std::string warned;
  double warnedAt = 0, readyAt = 0;
  snapshot("   --> Reset holder position ", &warned);
  timeWhen("   --> Reset holder position ", &warnedAt);
  timeWhen(" --> Check the set parameters", &readyAt);
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
  ASSERT_NE(warned, "");
  std::vector<std::string> lines;
  // A screen row is 80 characters and a newline, so lines[0] is row 1 and lines[19] is row 20. The
  // newline after the last row takes `at` to the end of the text and ends the loop.
  for (std::size_t at = 0; at < warned.size(); at = warned.find('\n', at) + 1)
    lines.push_back(warned.substr(at, 80));
  EXPECT_EQ(lines[0].substr(51, 29), "Previous routine interrupted ");
  EXPECT_EQ(lines[1].substr(51, 29), "   --> Reset holder position ");
  EXPECT_EQ(lines[19].substr(0, 16), " *** TK-4A READY");
  // The warning stands while the cycle waits ten seconds, and the prompt in row 23 comes only
  // after that wait.
  EXPECT_GE(readyAt - warnedAt, 10.0);
  EXPECT_EQ(st.specimen().holderStep(), 1);
  EXPECT_TRUE(st.specimen().holderReady());
}

// Three ways for a reply to differ from the exact "Ok" that the initialisation compares with:
// another text, none at all, and the same letters in another case.
enum class HolderFailure { FailedReply, NoReply, UpperCaseOk };

// Passes the simulator's bytes through, but turns its "Ok" into "OK".
class UpperCaseOkPort : public SerialPort {
 public:
  explicit UpperCaseOkPort(std::unique_ptr<SerialPort> inner) : inner_(std::move(inner)) {}
  bool open() override { return inner_->open(); }
  void close() override { inner_->close(); }
  bool isOpen() const override { return inner_->isOpen(); }
  int bytesWaiting() override { return inner_->bytesWaiting(); }
  ReadResult readByte() override {
    ReadResult r = inner_->readByte();
    // Only a 'k' directly after an 'O' is changed. The previous byte is kept across reads that
    // deliver nothing, so a pause between the two letters does not hide the pair.
    if (r.ok && r.byte == 'k' && previous_ == 'O') r.byte = 'K';
    if (r.ok) previous_ = r.byte;
    return r;
  }
  bool writeByte(std::uint8_t b) override { return inner_->writeByte(b); }
  double nextArrivalTime() const override { return inner_->nextArrivalTime(); }

 private:
  std::unique_ptr<SerialPort> inner_;
  std::uint8_t previous_ = 0;
};

class UpperCaseOkPorts : public SerialPortProvider {
 public:
  explicit UpperCaseOkPorts(SerialPortProvider& inner) : inner_(inner) {}
  std::unique_ptr<SerialPort> port(int number) override {
    std::unique_ptr<SerialPort> p = inner_.port(number);
    // A port the inner provider does not have stays null, so a wrapper is never built around
    // nothing.
    if (!p) return p;
    return std::make_unique<UpperCaseOkPort>(std::move(p));
  }

 private:
  SerialPortProvider& inner_;
};

struct AutoHolderFailureTest : MainMenuTest, ::testing::WithParamInterface<HolderFailure> {};

TEST_P(AutoHolderFailureTest, FallsBackToSemiAutoInMemoryWithoutSpeedCommand) {
  UpperCaseOkPorts upper(ports);
  useAutoHolder();
  // The ports are exchanged before linkUp because the line is opened there.
  if (GetParam() == HolderFailure::UpperCaseOk) st.link().usePorts(upper);
  linkUp();
  // Injected only after the link check, otherwise the check would take the fault and the cycle
  // would go down the unlinked path.
  if (GetParam() == HolderFailure::FailedReply) instrument.injectFault(Fault::FailedReply);
  if (GetParam() == HolderFailure::NoReply) instrument.injectFault(Fault::NoReply);
  std::string cfg = readFile(kConfigurationFileName);
  std::size_t mark = instrument.receivedBytes().size();

  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
  // Initial position is requested even when rest position failed, hence both letters. No speed
  // follows: the holder is now SemiAuto and not ready, and the speed is sent only for a manual or
  // a ready holder.
  EXPECT_EQ(sentSince(mark), "ry");
  EXPECT_EQ(row(20).substr(0, 33), " ### Automatic Manipulator Failed");
  EXPECT_EQ(row(21).substr(0, 33), " *** Semi-Automatic Holder is set");
  EXPECT_EQ(row(9).substr(0, 9), " SemiAuto");
  EXPECT_EQ(holderTypeOf(st.settings().config()), HolderType::SemiAuto);
  EXPECT_FALSE(st.specimen().holderReady());
  EXPECT_EQ(st.specimen().positionSet(), ManualPositionSet::FourPositions);
  EXPECT_EQ(readFile(kConfigurationFileName), cfg);
  EXPECT_TRUE(console.isArmed(1));
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
std::string failureName(const ::testing::TestParamInfo<HolderFailure>& info) {
  switch (info.param) {
    case HolderFailure::FailedReply:
      return "FailedReply";
    case HolderFailure::NoReply:
      return "NoReply";
    case HolderFailure::UpperCaseOk:
      return "UpperCaseOk";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Replies, AutoHolderFailureTest,
                         ::testing::Values(HolderFailure::FailedReply, HolderFailure::NoReply,
                                           HolderFailure::UpperCaseOk),
                         failureName);

TEST_F(MainMenuTest, UncalibratedInstrumentWithholdsMeasuringAndHolderCorrection) {
  linkUp();
  // A new standard (F6) resets the gains; the next cycle withholds F1 and F9.
  pressAtMenu(4, " Tilt", functionKey(6));
  answer(" Enter Calibration Standard Magnetization [A/m] ", "5");
  answer(" Enter Calibration Standard Volume [ccm]        ", "1");
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Returned);
  int bells = terminal.bells();
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
  // The one bell belongs to the calibration prompt; a manual holder gives no other in this cycle.
  EXPECT_EQ(terminal.bells() - bells, 1);
  EXPECT_EQ(row(23).substr(0, 25), " --> Execute Calibration ");
  EXPECT_EQ(keys()[0], (KeyState{kSix, false}));
  EXPECT_EQ(keys()[8], (KeyState{kSix, false}));
  // F5 must stay armed, as calibration is the way out of this state.
  EXPECT_EQ(keys()[4], (KeyState{"  CAL ", true}));
}

TEST_F(MainMenuTest, NonOrientedAndGeologicalRunsWithholdTheirKeys) {
  struct Case {
    bool link, nonOriented, geological;
    KeyState f2;
  };
  linkUp();
  for (const Case& c :
       {Case{true, true, false, {kSix, false}}, Case{true, false, true, {kSix, false}},
        Case{false, true, false, {" Com ", true}}}) {
    SCOPED_TRACE(std::to_string(c.link) + std::to_string(c.nonOriented));
    // The link flag is set directly, without a check, because prepareMenuCycle only looks at the
    // flag to choose its path.
    st.link().setLinkOk(c.link);
    st.files().markNonOriented(c.nonOriented);
    st.files().useGeologicalFile(c.geological);
    ASSERT_EQ(run([&] { prepareMenuCycle(st); }).end, RunEnd::Returned);
    EXPECT_EQ(keys()[1], c.f2);
    // Six spaces even without a link: F3 was blanked to five with the others and then withdrawn
    // once more. F2 is withdrawn only with a link, so the port change stays available in the third
    // case.
    EXPECT_EQ(keys()[2], (KeyState{kSix, false}));
    EXPECT_EQ(console.isArmed(4), c.link);
  }
}

TEST_F(MainMenuTest, CubeInAnAutomaticHolderIsPointedOut) {
  useAutoHolder();
  // Shape 1 is read as the cube. The hint goes one row below the ready message, which is in row
  // 20.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenShape = 1; });
  linkUp();
  RunOutcome r = run([&] { prepareMenuCycle(st); });
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(row(21).substr(0, 69),
            " *** Position of the CUBIC Specimen in the Holder - Arrow Left and Up");
}

TEST_F(MainMenuTest, ForcedDialoguesAreFollowedByASecondCycle) {
  // Index 2 is P3, where 15 is not accepted. The magnetization of 0 lies below the lower limit of
  // 5, so two dialogues are forced, orientation first.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.enteredOrientationParams[2] = 15; });
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.standardMagnetization = 0; });
  terminal.whenCondition(
      [](const ScreenModel& s) {
        return s.rowText(22).starts_with(" Enter orientation parameter P3 ? ");
      },
      keysOf("9\r"));
  answer(" Enter Calibration Standard Magnetization [A/m] ", "10");
  answer(" Enter Calibration Standard Volume [ccm]        ", "5");
  // No key ends the first cycle: the dialogues asked for the restart themselves.
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Returned);
  EXPECT_EQ(st.settings().config().orientationParams[2], 9);
  EXPECT_FALSE(st.settings().config().orientationIllegal);
  EXPECT_EQ(st.settings().config().standardMagnetization, 10);
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
  // The restart request is cleared at the start of a cycle, before the dialogues. A request they
  // make therefore survives until the first wait pass, while the second cycle, which needs no
  // dialogue, is left with none.
  EXPECT_EQ(st.menu().request(), MenuRequest::None);
}

TEST_F(MainMenuTest, CancelledExitLeavesTheMenuAsItWas) {
  linkUp();
  // Each of these answers must cancel, not just "N". Every round starts with a cycle of its own
  // and compares against the state that cycle left.
  for (Key key : {Key{'N'}, Key{'n'}, Key{kKeyEscape}, Key{'q'}, Key{kKeyEnter}}) {
    SCOPED_TRACE(key.code);
    ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
    std::vector<KeyState> before = keys();
    std::string screen = screenDump();
    std::size_t mark = instrument.receivedBytes().size();
    int bells = terminal.bells();
    terminal.press(functionKey(10));
    terminal.when("    --> Confirm Exit [Y/N] ? ", {key});
    ASSERT_EQ(run([&] {
                while (!menuWaitPass(st)) {
                }
              }).end,
              RunEnd::Stuck);
    EXPECT_EQ(keys(), before);
    // The question stood in the corner, columns 52 to 80, which is 29 characters from offset 51.
    EXPECT_EQ(row(23).substr(51), std::string(29, ' '));
    EXPECT_EQ(st.menu().request(), MenuRequest::None);
    EXPECT_EQ(terminal.bells() - bells, 1);
    EXPECT_EQ(sentSince(mark), "");
    // Rows 2-22 as they were (row 1 loses the last reply).
    EXPECT_EQ(screenDump().substr(81, 81 * 21), screen.substr(81, 81 * 21));
  }
}

TEST_F(MainMenuTest, ConfirmedExitStopsTheInstrumentOnceAndSaves) {
  linkUp();
  ASSERT_EQ(run([&] { runMenuCycle(st); }).end, RunEnd::Stuck);
  // With the file removed beforehand, finding it afterwards proves that the exit wrote it.
  std::filesystem::remove(hostPath(kConfigurationFileName));
  std::size_t mark = instrument.receivedBytes().size();
  terminal.press(functionKey(10));
  terminal.when("    --> Confirm Exit [Y/N] ? ", "y");
  RunOutcome r = run([&] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(r.end, RunEnd::Terminated);
  // Exactly one escape byte: a second stop command would make the string longer.
  EXPECT_EQ(sentSince(mark), std::string(1, '\x1b'));
  EXPECT_TRUE(fileExists(kConfigurationFileName));
  EXPECT_EQ(row(23).substr(51, 28), "      *** Program terminated");
  EXPECT_FALSE(console.keyLineShown());
  EXPECT_EQ(row(25), std::string(80, ' '));
}

// An open automatic-holder routine that was stopped gets " Start" back on F1 with the
// routine's own handler, and F10 reads " Exit" while it stays the routine's kill command.
TEST_F(MainMenuTest, WaitReoffersStartAndKeepsTheRoutinesKeyHandlers) {
  useAutoHolder();
  ASSERT_EQ(run([&] { prepareMenuCycle(st); }).end, RunEnd::Returned);
  std::vector<std::string> fired;
  // From here the test builds by hand what an open, stopped routine leaves: its own handlers on F1
  // and F10, F1 blank and disarmed, the start pending. The handlers bypass the menu's bind, so any
  // rebinding in the wait would show as a missing entry in `fired`.
  console.setKeyHandler(1, [&] { fired.push_back("measure"); });
  console.setKeyLabel(1, kSix);
  console.disarmKey(1);
  console.setKeyHandler(10, [&] {
    fired.push_back("kill");
    st.menu().requestRestart();
  });
  console.setKeyLabel(10, " Kill ");
  st.specimen().open();
  st.menu().markStartPending();
  DeviceReply timedOut;
  timedOut.noReply = true;
  st.link().keepReply(timedOut);
  terminal.press(functionKey(1));
  // F1 is handled first and lets the wait go on; F10 then requests the restart, which the next
  // pass reports by returning true.
  terminal.press(functionKey(10));
  ASSERT_EQ(run([&] {
              while (!menuWaitPass(st)) {
              }
            }).end,
            RunEnd::Returned);
  EXPECT_EQ(fired, (std::vector<std::string>{"measure", "kill"}));
  EXPECT_EQ(console.keyLabel(1), " Start");
  EXPECT_EQ(console.keyLabel(10), " Exit");
  EXPECT_FALSE(st.menu().startPending());
  EXPECT_FALSE(st.link().lastReply().noReply);

  // Other holders have no " Start" to re-offer.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) {
    cfg.holderType = static_cast<float>(HolderType::SemiAuto);
  });
  st.menu().markStartPending();
  // With the restart already requested the pass returns before it waits for input, so one call is
  // enough to see that F1 is left alone.
  st.menu().requestRestart();
  console.setKeyLabel(1, kSix);
  EXPECT_TRUE(menuWaitPass(st));
  EXPECT_EQ(console.keyLabel(1), kSix);
  // The flag is cleared only together with the offer of " Start", so it stays set for a holder
  // that gets none.
  EXPECT_TRUE(st.menu().startPending());
}

}  // namespace
}  // namespace tarvo
