/*
 * Runs the link check and the F2 port change against a simulated instrument on a virtual clock, so
 * waiting for answers and pauses costs no real time. Apart from the port digit test, a test builds
 * its own CheckBench, arranges the fault, the port the instrument sits on and the operator's keys,
 * and only then calls checkLink or changePort. That one call runs to its end, so keys a notice
 * needs midway must be scripted beforehand. The outcome is read from several sides: the link's
 * state, the bytes the instrument received, the screen rows, the bells and the saved ports.
 */
#include "dialogue/link_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "shell/program.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"
#include "tests/config_seed.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

// The run state wired by the program's own wiring, on the simulator and the virtual clock;
// then the status panel and configuration saving only count their calls.
struct CheckBench {
  // The two hooks are set after wireRunState so that they are the ones in force during the check.
  // Starting on port 1 makes COM2 the first port offered, by a missing-port notice as well as by
  // F2.
  CheckBench() : model(quickSim()) {
    wireRunState(st, console, clock, waiter, fs, ports);
    seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.serialPort = 1; });
    st.wiring().onDrawStatusPanel([this] { ++panels; });
    st.settings().onSave([this] {
      // Keeps the port as it stands at the moment of the save, so a test can tell a saved change
      // from one made for this run only.
      savedPorts.push_back(st.settings().config().serialPort);
      return true;
    });
  }
  static SimOptions quickSim() {
    SimOptions o;
    o.timeScale = 0.1;
    return o;
  }
  // Injects `fault` once, when the instrument receives `byte`.
  void faultOnByte(int byte, Fault fault) {
    // The model logs a received byte as its decimal value in angle brackets, so byte 26 is looked
    // for as "<26>".
    const std::string received = "<" + std::to_string(byte) + ">";
    // The sink carries its own done flag, hence mutable: the first match injects the fault and
    // later arrivals of the same byte pass. Waiting for the byte lets the exchanges before it
    // succeed, which a fault injected at the start would spoil.
    model.setLogSink([this, received, fault, done = false](const SimLogEntry& e) mutable {
      if (!done && e.kind == SimLogEntry::Kind::Received && e.text == received) {
        done = true;
        model.injectFault(fault);
      }
    });
  }
  std::string row(int r) const { return console.rowText(r); }

  // Members are built in this order: the waiter, console and port provider hold references to
  // objects declared above them. The run state comes after everything it is wired to, so it is
  // also destroyed before them.
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};
  InstrumentModel model;
  SimPortProvider ports{model, clock};
  TempDir tmp{"link-check"};
  DosFs fs{tmp.path().string()};
  RunState st;
  int panels = 0;
  std::vector<float> savedPorts;
};

// Screen rows are 80 characters wide, so tests compare only their beginning. The two blanks that
// end most expected texts show that no older, longer line sticks out behind the new one.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

TEST(LinkCheck, AnsweringInstrumentIsSetUpForNormalMeasuringTime) {
  CheckBench b;
  // A value other than 880, so the check below shows that the set-up really wrote the revolutions.
  b.st.link().setRevolutions(1760);
  checkLink(b.st.wiring(), b.st.settings(), b.st.link());
  EXPECT_TRUE(b.st.link().linkOk());
  // "a", byte 16, bytes 20 and 3, then the Normal measuring time (26).
  EXPECT_EQ(b.model.receivedBytes(), "\x61\x10\x14\x03\x1a");
  EXPECT_EQ(b.st.link().measuringTime(), MeasuringTime::Normal);
  EXPECT_EQ(b.st.link().revolutions(), 880);
  EXPECT_EQ(b.st.link().lastReply().text, "Normal");
  ASSERT_TRUE(b.st.link().hasPort());
  EXPECT_TRUE(b.st.link().portOpen());
  EXPECT_EQ(b.terminal.bells(), 0);
}

TEST(LinkCheck, MeasuringTimeStaysUnsetWithoutNormalAnswer) {
  for (Fault fault : {Fault::FailedReply, Fault::NoReply}) {
    SCOPED_TRACE(static_cast<int>(fault));
    CheckBench b;
    b.st.link().setRevolutions(1760);
    // Byte 26 is the last one of the set-up. The instrument has answered the check by then, so
    // linkOk() stays true and only the choice of measuring time fails.
    b.faultOnByte(26, fault);
    checkLink(b.st.wiring(), b.st.settings(), b.st.link());
    EXPECT_TRUE(b.st.link().linkOk());
    EXPECT_EQ(b.st.link().measuringTime(), MeasuringTime::Unset);
    // The revolutions become 880 even when the answer to 26 fails, so they do not tell whether
    // Normal was accepted; measuringTime() does.
    EXPECT_EQ(b.st.link().revolutions(), 880);
    EXPECT_NE(
        b.st.link().lastReply().text.find(fault == Fault::NoReply ? "No message" : "# Normal"),
        std::string::npos);
  }
}

TEST(LinkCheck, NoAnswerReportsTheErrorWithATripleBeep) {
  struct Row {
    bool keyCutsPause;
    double elapsed;  // flush, the 3 s window, then the pauses
  };
  // The sums are 5.13 s and 4.12 s: two pauses of 1.01 s follow the error, and a key pressed once
  // the error shows cuts one of them. The tolerance of 0.03 s is far below one pause, so a pause
  // too many or too few fails.
  for (const Row& row : {Row{false, 0.11 + 3 + 2 * 1.01}, Row{true, 0.11 + 3 + 1.01}}) {
    SCOPED_TRACE(row.keyCutsPause);
    CheckBench b;
    b.model.injectFault(Fault::NoReply);
    if (row.keyCutsPause) b.terminal.when(" ### RS-232 Communication Error", "k");
    const double start = b.clock.now();
    checkLink(b.st.wiring(), b.st.settings(), b.st.link());
    EXPECT_NEAR(b.clock.now() - start, row.elapsed, 0.03);
    EXPECT_FALSE(b.st.link().linkOk());
    EXPECT_FALSE(b.st.link().hasPort());
    EXPECT_EQ(b.terminal.bells(), 3);
    EXPECT_TRUE(startsWith(b.row(20), " ### RS-232 Communication Error  "));
    EXPECT_TRUE(startsWith(b.row(21), " *** Current communication port : COM1  "));
    EXPECT_TRUE(
        startsWith(b.row(22), " --> Check the serial cable connection and switch ON the TK-4  "));
  }
}

TEST(LinkCheck, MissingPortsAreOfferedInTurnUntilOneOpens) {
  CheckBench b;
  b.ports.setInstrumentPort(0);  // neither COM1 nor COM2
  b.terminal.when(" ### COM1 is not available on this computer", "x")
      .when(" ### COM2 is not available on this computer", "x")
      .whenCondition(
          [&](const ScreenModel& s) {
            // This step is for the second COM1 notice, after the port has gone from 1 to 2 and
            // back to 1. Moving the instrument inside the condition ties the plugging in to that
            // notice; the x then changes to COM2, which now opens.
            if (s.dump().find(" ### COM1 is not available") == std::string::npos) return false;
            b.ports.setInstrumentPort(2);  // the operator plugs the instrument into COM2
            return true;
          },
          keysOf("x"));
  checkLink(b.st.wiring(), b.st.settings(), b.st.link());

  EXPECT_TRUE(b.terminal.scriptDone());
  EXPECT_TRUE(b.st.link().linkOk());
  EXPECT_EQ(b.st.settings().config().serialPort, 2);
  EXPECT_TRUE(b.savedPorts.empty());  // the new number is for this run only
  // Three notices were shown, each with one redraw of the panel and one bell.
  EXPECT_EQ(b.panels, 3);
  EXPECT_EQ(b.terminal.bells(), 3);
  EXPECT_TRUE(startsWith(b.row(21), " *** Serial Port will be changed to COM2  "));
  EXPECT_TRUE(startsWith(b.row(23), " --> Press any key to continue  "));
}

// The notice changes the port for the run: a key typed before it showed, or a function
// key meant for the menu, does not take it in; the check goes on at the next plain key.
TEST(LinkCheck, MissingPortNoticeWaitsForAPlainKeyPressedAfterIt) {
  CheckBench b;
  b.ports.setInstrumentPort(2);
  b.terminal.type("z");  // typed while the port was being opened
  // The second bell is the sign that the function key was refused, and only then is the x sent.
  // Had the notice taken the z or the function key, script steps would be left over and
  // scriptDone() would fail.
  b.terminal.when(" --> Press any key to continue", {functionKey(1)})
      .whenCondition([&](const ScreenModel&) { return b.terminal.bells() == 2; }, keysOf("x"));
  checkLink(b.st.wiring(), b.st.settings(), b.st.link());
  EXPECT_TRUE(b.terminal.scriptDone());
  EXPECT_EQ(b.terminal.bells(), 2);  // the notice's, and the function key's
  EXPECT_TRUE(b.st.link().linkOk());
  EXPECT_EQ(b.st.settings().config().serialPort, 2);
}

// A port that never opens, and says why.
struct RefusingPort : SerialPort {
  bool open() override { return false; }
  void close() override {}
  bool isOpen() const override { return false; }
  int bytesWaiting() override { return -1; }
  ReadResult readByte() override { return {}; }
  bool writeByte(std::uint8_t) override { return false; }
  std::string openProblem() const override { return "/dev/ttyUSB0 is locked by PID 77 (x)"; }
};

TEST(LinkCheck, PortThatCannotOpenSaysWhy) {
  CheckBench b;
  // Refuses COM1 and passes other numbers on to the simulator, so the change to COM2 finds a
  // working port. The pointer is not owned; the bench keeps the simulator's provider alive.
  struct Ports : SerialPortProvider {
    SerialPortProvider* sim;
    explicit Ports(SerialPortProvider* s) : sim(s) {}
    std::unique_ptr<SerialPort> port(int number) override {
      if (number == 1) return std::make_unique<RefusingPort>();
      return sim->port(number);
    }
  } ports(&b.ports);
  b.st.link().usePorts(ports);
  b.ports.setInstrumentPort(2);
  b.terminal.when(" --> Press any key to continue", "x");
  checkLink(b.st.wiring(), b.st.settings(), b.st.link());
  EXPECT_TRUE(b.st.link().linkOk());
  EXPECT_TRUE(startsWith(b.row(20), " ### COM1 is not available on this computer  "));
  EXPECT_TRUE(startsWith(b.row(22), "     /dev/ttyUSB0 is locked by PID 77 (x)  ")) << b.row(22);
  EXPECT_TRUE(startsWith(b.row(23), " --> Press any key to continue  "));
}

TEST(LinkCheck, PortChangeIsSavedOnYesAndUndoneOnNo) {
  struct Row {
    std::string keys;
    int instrumentPort;
    float finalPort;
    bool saved;
  };
  // With "qy" the q only beeps and the y changes to COM2; with "n" the port stays 1. The
  // instrument sits on the port each answer leads to, so the check that follows finds it in both
  // rows.
  for (const Row& row : {Row{"qy", 2, 2, true}, Row{"n", 1, 1, false}}) {
    SCOPED_TRACE(row.keys);
    CheckBench b;
    ASSERT_TRUE(openPort(b.st.link(), 1));  // the port of the failed check is still held
    b.ports.setInstrumentPort(row.instrumentPort);
    b.terminal.type(row.keys);
    changePort(b.st);

    EXPECT_EQ(b.st.menu().request(), MenuRequest::Restart);
    EXPECT_TRUE(startsWith(b.row(20), " --> Change to COM2 [Y/N] ?  "));
    EXPECT_EQ(b.row(21), std::string(80, ' '));  // a wrong key does not repeat the question
    // Every key but the last is a wrong one: "qy" gives 2 - 1 = 1 bell, "n" gives none.
    EXPECT_EQ(b.terminal.bells(), static_cast<int>(row.keys.size()) - 1);
    EXPECT_EQ(b.st.settings().config().serialPort, row.finalPort);
    EXPECT_EQ(b.savedPorts, row.saved ? std::vector<float>{2} : std::vector<float>{});
    EXPECT_EQ(b.panels, 1);
    EXPECT_TRUE(b.st.link().linkOk());
    // The set-up runs once after either answer, and the port opened at the start of the test sent
    // no byte by itself.
    EXPECT_EQ(b.model.receivedBytes(), "\x61\x10\x14\x03\x1a");
  }
}

TEST(LinkCheck, PortDigitIsTheLastCharacterOfTheNumber) {
  EXPECT_EQ(portDigit(1), "1");
  EXPECT_EQ(portDigit(2), "2");
  EXPECT_EQ(portDigit(12), "2");
}

}  // namespace
}  // namespace tarvo
