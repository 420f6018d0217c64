#include "platform/terminal_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/serial_posix.h"

namespace tarvo {

namespace {

// Everything a handler touches is a lock-free atomic or plain data set up beforehand.
std::atomic<bool> g_installed{false};
std::atomic<bool> g_restored{true};  // nothing to restore until something registers
volatile std::sig_atomic_t g_termination = 0;
volatile std::sig_atomic_t g_resize = 0;
int g_wakeRead = -1;
int g_wakeWrite = -1;

void (*g_restore)() = nullptr;
int g_termiosFd = -1;
int g_outFd = -1;
termios g_saved{};
bool g_haveSaved = false;
char g_resetBytes[256];
size_t g_resetLength = 0;

constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP};

void wake() {
  if (g_wakeWrite < 0) return;
  char byte = 1;
  ssize_t ignored = write(g_wakeWrite, &byte, 1);  // a full pipe already means "wake"
  (void)ignored;
}

// Only async-signal-safe calls: tcsetattr and write.
void emergencyRestore() {
  if (g_restored.exchange(true)) return;
  if (g_haveSaved && g_termiosFd >= 0) tcsetattr(g_termiosFd, TCSANOW, &g_saved);
  size_t done = 0;
  while (g_outFd >= 0 && done < g_resetLength) {
    ssize_t n = write(g_outFd, g_resetBytes + done, g_resetLength - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<size_t>(n);
  }
}

void dieOf(int sig) {
  emergencyRestore();
  removeHeldPortLocks();  // no destructor runs on this way out
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached for signals whose default action ends the process
}

void onCrash(int sig) {
  dieOf(sig);
}

void onTermination(int sig) {
  int saved = errno;
  if (g_termination) dieOf(sig);  // asked twice: the program is not listening
  g_termination = 1;
  wake();
  errno = saved;
}

void onResize(int) {
  int saved = errno;
  g_resize = 1;
  wake();
  errno = saved;
}

void handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// A stack overflow leaves no stack for the handler; the crash handlers run on this one.
alignas(16) char g_altStack[64 * 1024];

}  // namespace

void installSignalHandlers() {
  if (g_installed.exchange(true)) return;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
  }
  stack_t alt{};
  alt.ss_sp = g_altStack;
  alt.ss_size = sizeof g_altStack;
  sigaltstack(&alt, nullptr);
  for (int sig : kCrashSignals) handle(sig, onCrash, SA_ONSTACK);
  for (int sig : kTerminationSignals) handle(sig, onTermination, SA_RESTART);
  handle(SIGWINCH, onResize, SA_RESTART);
  std::atexit([] { restoreTerminal(); });
}

void registerTerminalRestore(void (*restore)(), int termiosFd, const termios& saved, int outFd,
                             std::string_view resetBytes) {
  g_restored = true;  // keep the handlers off half-updated data
  g_restore = restore;
  g_termiosFd = termiosFd;
  g_saved = saved;
  g_haveSaved = true;
  g_outFd = outFd;
  g_resetLength = std::min(resetBytes.size(), sizeof g_resetBytes);
  std::memcpy(g_resetBytes, resetBytes.data(), g_resetLength);
  g_restored = false;
}

void restoreTerminal() {
  if (g_restored.exchange(true)) return;
  if (g_restore != nullptr) {
    g_restore();
  } else if (g_haveSaved && g_termiosFd >= 0) {
    tcsetattr(g_termiosFd, TCSANOW, &g_saved);
  }
}

bool terminationRequested() {
  return g_termination != 0;
}

void requestTermination() {
  g_termination = 1;
  wake();
}

void clearTerminationRequest() {
  g_termination = 0;
}

int signalWakeFd() {
  return g_wakeRead;
}

void drainSignalWake() {
  if (g_wakeRead < 0) return;
  char buf[64];
  while (read(g_wakeRead, buf, sizeof buf) > 0) {
  }
}

bool takeResizeRequest() {
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

}  // namespace tarvo
