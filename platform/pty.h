// The operating-system side of the simulator's front end: a pseudo-terminal whose slave
// path a program opens as its serial line, a symlink to it, and the event wait of the
// simulator's loop (descriptors, stop signals).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal() { close(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Opens a new pair: the master non-blocking, the slave raw at 19200 baud 8N1. The slave
  // is also held open here, so the master neither reports a hang-up nor loses its
  // settings while no program has the line open.
  bool open(std::string* error = nullptr);
  // Closes both ends: a program holding the slave sees a hang-up.
  void close();
  bool isOpen() const { return master_ >= 0; }
  int masterFd() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // Bytes read from what the program wrote (0: nothing waiting), -1 on error.
  int read(std::uint8_t* buffer, int size);
  // Bytes written towards the program (0: no room now), -1 on error.
  int write(const std::uint8_t* data, int size);

 private:
  int master_ = -1;
  int heldSlave_ = -1;
  std::string slavePath_;
};

// Makes `link` a symbolic link to `target`. An older symlink there is replaced; anything
// else at that path is left alone and the call fails.
bool pointSymlink(const std::string& link, const std::string& target, std::string* error);
// Removes `link` if it is a symbolic link (whatever it points to).
void removeSymlink(const std::string& link);

struct WatchedFd {
  int fd = -1;
  bool read = false;
  bool write = false;
  // Results.
  bool readable = false;
  bool writable = false;
  bool hungUp = false;
};

// SIGINT, SIGTERM and SIGHUP set a flag instead of ending the process; they are let in
// only while waitForDescriptors blocks, so a stop request is never missed. Also ignores
// SIGPIPE.
void catchStopSignals();
bool stopRequested();

// Blocks until a watched descriptor is ready, a stop signal arrives or `timeoutSeconds`
// pass (negative: no limit).
void waitForDescriptors(std::vector<WatchedFd>& fds, double timeoutSeconds);

// Appends what one read of `fd` gives (call it when the descriptor is readable); false at
// end of file or on an error.
bool readAvailable(int fd, std::string& into);
// Writes all of `text` to `fd`, blocking as needed.
bool writeAll(int fd, const std::string& text);
// Opens a FIFO for reading without ever seeing end of file (it also holds a writer).
int openControlFifo(const std::string& path, std::string* error);
void closeDescriptor(int fd);

}  // namespace tarvo
