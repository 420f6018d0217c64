#include "dialogue/link_check.h"

#include <charconv>
#include <cstddef>
#include <string>

#include "console/screen_regions.h"
#include "link/measuring_time.h"

namespace tarvo {

namespace {

constexpr double kAnswerWindow = 3.0;  // for the answer to "a"
constexpr double kClockTick = 0.01;

int otherPort(int port) {
  return port == 1 ? 2 : 1;
}

// A detail line under a message, cut to the row.
void printDetail(Console& con, const std::string& text) {
  if (text.empty()) return;
  con.printLine(("     " + text).substr(0, 79));
}

// Any line ended by CR within the window counts as an answer; its text is not looked at.
bool instrumentAnswers(InstrumentLink& link, Console& con, double start) {
  for (;;) {
    if (takeAnswerLine(link)) return true;
    if (con.now() - start >= kAnswerWindow) return false;
    con.stepOnLine(start + kAnswerWindow);
  }
}

// A pause that a keystroke cuts short.
void pauseOrKey(Console& con, double seconds) {
  const double start = con.now();
  while (con.now() - start <= seconds) {
    if (con.pollKey()) return;
    con.step(start + seconds + kClockTick);
  }
}

void reportNoAnswer(const Wiring& wiring, const RunSettings& settings, InstrumentLink& link) {
  Console& con = *wiring.console();
  closePort(link);
  con.moveCursor(kMessageTop, 1);
  con.printLine(" ### RS-232 Communication Error");
  con.beep();
  pauseOrKey(con, 1.0);
  con.beep();
  pauseOrKey(con, 1.0);
  con.beep();
  con.printLine(" *** Current communication port : COM" +
                portDigit(serialPortOf(settings.config())));
  con.printLine(" --> Check the serial cable connection and switch ON the TK-4");
  if (!link.portDevice().empty())
    printDetail(con,
                "COM" + portDigit(serialPortOf(settings.config())) + " is " + link.portDevice());
}

// The other port is offered for this run only; the configuration keeps the old number.
void reportPortMissing(const Wiring& wiring, RunSettings& settings, const InstrumentLink& link) {
  Console& con = *wiring.console();
  con.clearMessageArea();
  con.moveCursor(kMessageTop, 1);
  con.printLine(" ### COM" + portDigit(serialPortOf(settings.config())) +
                " is not available on this computer");
  con.beep();
  settings.setSerialPort(otherPort(serialPortOf(settings.config())));
  con.printLine(" *** Serial Port will be changed to COM" +
                portDigit(serialPortOf(settings.config())));
  // Why the port could not be opened: the device, its lock file or its holder.
  printDetail(con, link.portProblem());
  con.moveCursor(kMessageRow, 1);
  con.printLine(" --> Press any key to continue");
  // The port changes at this key (and is saved at the exit): only a key pressed once the
  // notice is on screen takes it in, and a function key meant for the menu does not.
  con.dropTypeAhead();
  while (con.readKey().front() == '\0') con.beep();
  wiring.drawStatusPanel();
}

}  // namespace

std::string portDigit(float port) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, port);
  if (ec != std::errc() || end == buf) return "0";
  return std::string(1, end[-1]);
}

void checkLink(const Wiring& wiring, RunSettings& settings, InstrumentLink& link) {
  Console& con = *wiring.console();
  link.setLinkOk(false);
  while (!openPort(link, serialPortOf(settings.config())))
    reportPortMissing(wiring, settings, link);

  flushInput(link);
  sendCommand(link, 'a');
  if (!instrumentAnswers(link, con, con.now())) {
    reportNoAnswer(wiring, settings, link);
    return;
  }
  link.setLinkOk(true);

  sendCommand(link, 16);
  awaitReply(link);
  sendByte(link, 20);
  sendByte(link, 3);
  con.waitSeconds(0.8);
  flushInput(link);

  requestMeasuringTime(link, MeasuringTime::Normal, RevolutionsTaken::Always);
  con.waitSeconds(0.5);
}

void changePort(RunState& st) {
  Console& con = *st.wiring().console();
  closePort(st.link());
  st.menu().requestRestart();
  con.clearMessageArea();
  con.moveCursor(kMessageTop, 1);
  st.settings().setSerialPort(otherPort(serialPortOf(st.settings().config())));
  con.printLine(" --> Change to COM" + portDigit(serialPortOf(st.settings().config())) +
                " [Y/N] ?");
  if (con.askChoice("YN") == 'Y') {
    st.settings().save();
  } else {
    st.settings().setSerialPort(otherPort(serialPortOf(st.settings().config())));
  }
  st.wiring().drawStatusPanel();
  checkLink(st.wiring(), st.settings(), st.link());
}

}  // namespace tarvo
