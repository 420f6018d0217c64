// tk4sim: the instrument model served on a pseudo-terminal, steered by control commands on
// standard input (or a FIFO). One thread, one poll() loop: it sleeps until the program
// writes, a command arrives or the model's next reply byte is due.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/pty.h"
#include "sim/control_commands.h"
#include "sim/instrument_model.h"
#include "sim/tk4sim_options.h"

namespace tarvo {
namespace {

// Owns the model and the one terminal it is served on. A reply byte waits in the model until it is
// due, then in toProgram_ until the terminal takes it. The options are held by reference, so the
// caller's object must outlive the server, as `parsed` in main() does.
class Server {
 public:
  explicit Server(const Tk4simOptions& options) : options_(options), model_(options.sim) {}

  int run();

 private:
  bool openLine(std::string* error);
  void closeLine(bool removeLink);
  void serveDueBytes();
  void readProgram();
  void readCommands(int fd, std::string& pending, bool& open);
  void handle(const std::string& line);
  void say(const std::string& line) { std::cout << line << std::endl; }

  const Tk4simOptions& options_;
  InstrumentModel model_;
  SpecimenCatalogue shelf_;  // the rocks of the "rock" command, for this run
  MonotonicClock clock_;
  PseudoTerminal pty_;
  std::string toProgram_;  // taken from the model, not yet written to the terminal
  std::ofstream log_;
  bool quit_ = false;
};

// Leaves no half-open line: when the link cannot be made the new terminal is closed again, so
// pty_.isOpen() keeps telling the loop whether there is a line to serve. The model is told last,
// once both steps have worked.
bool Server::openLine(std::string* error) {
  if (!pty_.open(error)) return false;
  if (!options_.link.empty() && !pointSymlink(options_.link, pty_.slavePath(), error)) {
    pty_.close();
    return false;
  }
  model_.reconnect(clock_.now());
  return true;
}

void Server::closeLine(bool removeLink) {
  pty_.close();
  // Bytes still queued belong to the old terminal; if kept, they would come out at the start of
  // the next one.
  toProgram_.clear();
  if (removeLink && !options_.link.empty()) removeSymlink(options_.link);
}

void Server::serveDueBytes() {
  if (!pty_.isOpen()) return;
  while (auto b = model_.takeByte(clock_.now())) toProgram_ += static_cast<char>(*b);
  if (toProgram_.empty()) return;
  int n = pty_.write(reinterpret_cast<const std::uint8_t*>(toProgram_.data()),
                     static_cast<int>(toProgram_.size()));
  // The terminal may take only a part: with 26 bytes queued and 10 taken, 16 stay for a later
  // round, and run() then also watches for room to write.
  if (n > 0) toProgram_.erase(0, static_cast<std::size_t>(n));
}

void Server::readProgram() {
  std::uint8_t buffer[256];
  for (;;) {
    int n = pty_.read(buffer, sizeof buffer);
    if (n <= 0) return;
    const double now = clock_.now();
    for (int i = 0; i < n; ++i) model_.receive(buffer[i], now);
  }
}

// `pending` carries an unfinished line over to the next call: "emp" and then "ty\nqu" runs "empty"
// and keeps "qu". Once `open` is false, run() no longer watches the descriptor.
void Server::readCommands(int fd, std::string& pending, bool& open) {
  if (!readAvailable(fd, pending)) open = false;
  for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
    std::string line = pending.substr(0, eol);
    pending.erase(0, eol + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    handle(line);
  }
}

void Server::handle(const std::string& line) {
  ControlResult r = runControlCommand(model_, line, &shelf_);
  if (r.status.empty()) return;
  std::string status = r.status;
  std::string error;
  switch (r.line) {
    case ControlResult::LineAction::None:
      break;
    case ControlResult::LineAction::HangUp:
      // The program's end sees the hang-up; a fresh terminal stands in for the line
      // plugged in again.
      closeLine(false);
      if (openLine(&error)) {
        status += "; serving " + pty_.slavePath();
      } else {
        status = "error hangup: " + error;
      }
      break;
    case ControlResult::LineAction::Vanish:
      closeLine(true);
      break;
    case ControlResult::LineAction::Restore:
      if (!pty_.isOpen()) {
        if (openLine(&error)) {
          status += "; serving " + pty_.slavePath();
        } else {
          status = "error restore: " + error;
        }
      }
      break;
  }
  say(status);
  if (r.quit) quit_ = true;
}

int Server::run() {
  if (!options_.log.empty()) {
    log_.open(options_.log, std::ios::app);
    if (!log_) {
      std::cerr << "tk4sim: cannot write the log " << options_.log << "\n";
      return 1;
    }
  }
  model_.setLogSink(
      [this](const SimLogEntry& e) {
        if (log_.is_open()) log_ << formatLogEntry(e) << std::endl;
      },
      false);
  if (options_.content == Tk4simOptions::Content::Standard) model_.placeStandard();
  if (options_.content == Tk4simOptions::Content::Empty) model_.emptyHolder();

  // Done before the link is made, so that a stop signal arriving while it exists ends the loop
  // below and closeLine(true) still removes it.
  catchStopSignals();
  std::string error;
  if (!openLine(&error)) {
    std::cerr << "tk4sim: " << error << "\n";
    return 1;
  }
  say(pty_.slavePath());

  int fifo = -1;
  if (!options_.control.empty()) {
    fifo = openControlFifo(options_.control, &error);
    if (fifo < 0) {
      std::cerr << "tk4sim: " << error << "\n";
      closeLine(true);
      return 1;
    }
  }
  bool stdinOpen = true;
  bool fifoOpen = fifo >= 0;
  std::string stdinPending, fifoPending;

  while (!quit_ && !stopRequested()) {
    serveDueBytes();
    std::vector<WatchedFd> fds;
    double timeout = -1;
    if (pty_.isOpen()) {
      // Room to write is asked for only while bytes are left over; a terminal with free space
      // would otherwise end every wait at once.
      fds.push_back({pty_.masterFd(), true, !toProgram_.empty()});
      double next = model_.nextOutputTime();
      // With a byte due at 12.5 and the clock at 12.0 the wait is 0.5 s; an overdue byte gives 0,
      // not a negative number, which would mean no limit.
      if (next >= 0) timeout = std::max(0.0, next - clock_.now());
    }
    // Each index is noted before its push, because positions shift: stdin is entry 1 while the
    // terminal is open and 0 after "vanish". With stdin closed both indexes are equal, so the open
    // flags must be tested before an index is used.
    const std::size_t stdinAt = fds.size();
    if (stdinOpen) fds.push_back({0, true, false});
    const std::size_t fifoAt = fds.size();
    if (fifoOpen) fds.push_back({fifo, true, false});
    waitForDescriptors(fds, timeout);

    if (pty_.isOpen()) {
      const WatchedFd& m = fds[0];
      if (m.readable) readProgram();
      // The held slave keeps the master from hanging up; should it happen anyway, a
      // new terminal is better than a loop that spins on it.
      if (m.hungUp && !m.readable) {
        closeLine(false);
        if (openLine(&error)) say("ok line reopened; serving " + pty_.slavePath());
      }
    }
    if (stdinOpen && (fds[stdinAt].readable || fds[stdinAt].hungUp))
      readCommands(0, stdinPending, stdinOpen);
    if (fifoOpen && (fds[fifoAt].readable || fds[fifoAt].hungUp))
      readCommands(fifo, fifoPending, fifoOpen);
  }
  closeDescriptor(fifo);
  closeLine(true);
  return 0;
}

}  // namespace
}  // namespace tarvo

// Exit status 2 means a wrong command line, 1 a log, terminal, link or FIFO that could not be
// opened, 0 the help text or a normal end.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tarvo::Tk4simArguments parsed = tarvo::parseTk4simArguments(args);
  if (!parsed.options) {
    std::cerr << "tk4sim: " << parsed.error << "\n";
    return 2;
  }
  if (parsed.options->help) {
    std::cout << tarvo::tk4simHelp();
    return 0;
  }
  tarvo::Server server(*parsed.options);
  return server.run();
}
