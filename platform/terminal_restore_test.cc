#include "platform/terminal_restore.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace tarvo {
namespace {

// Signals end processes, so each case runs in a child on its own pseudo-terminal, put in
// raw mode as curses would; the parent checks how the child ended and what the terminal
// got back.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &saved_), 0);
    ASSERT_EQ(pipe(notes_), 0);
  }
  void TearDown() override {
    for (int fd : {master_, slave_, notes_[0], notes_[1]}) ::close(fd);
  }

  // Runs `body` in a child whose terminal is raw and registered for restore with the
  // reset bytes "<reset>"; returns the child's wait status.
  int runChild(void (*restore)(), const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);  // the crash cases must not leave core files
      termios raw = saved_;
      cfmakeraw(&raw);
      tcsetattr(slave_, TCSANOW, &raw);
      installSignalHandlers();
      registerTerminalRestore(restore, slave_, saved_, slave_, "<reset>");
      body();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  static std::string drain(int fd) {
    std::string s;
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    ssize_t n;
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && (n = read(fd, buf, sizeof buf)) > 0)
      s.append(buf, static_cast<size_t>(n));
    return s;
  }
  bool terminalIsCooked() {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & ICANON) && (now.c_lflag & ECHO);
  }

  int master_ = -1;
  int slave_ = -1;
  int notes_[2] = {-1, -1};
  termios saved_{};
};

int g_notes = -1;
void noteRestore() {
  ssize_t ignored = write(g_notes, "N", 1);
  (void)ignored;
}

TEST_F(RestoreTest, CrashSignalsRestoreTheTerminalAndEndTheProcessWithTheSignal) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
    int status = runChild(nullptr, [sig] { raise(sig); });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(drain(master_), "<reset>") << sig;
    EXPECT_TRUE(terminalIsCooked()) << sig;
  }
}

TEST_F(RestoreTest, FirstTerminationSignalAsksAndWakesTheSecondEnds) {
  for (int sig : {SIGTERM, SIGHUP}) {
    int status = runChild(nullptr, [this, sig] {
      raise(sig);
      pollfd p{signalWakeFd(), POLLIN, 0};
      if (!terminationRequested()) _exit(3);
      if (poll(&p, 1, 0) != 1) _exit(4);
      if (drain(master_) != "") _exit(5);
      raise(sig);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(drain(master_), "<reset>");
    EXPECT_TRUE(terminalIsCooked());
  }
}

TEST_F(RestoreTest, RestoreRunsOnceWhetherCalledOrFromAtexit) {
  g_notes = notes_[1];
  // Called twice, then exit (atexit would call it a third time).
  EXPECT_EQ(runChild(noteRestore,
                     [] {
                       restoreTerminal();
                       restoreTerminal();
                       std::exit(0);
                     }),
            0);
  EXPECT_EQ(drain(notes_[0]), "N");
  // Never called: the atexit hook does it.
  EXPECT_EQ(runChild(noteRestore, [] { std::exit(0); }), 0);
  EXPECT_EQ(drain(notes_[0]), "N");
  // Already restored: a later crash does not write to the terminal again.
  int status = runChild(noteRestore, [] {
    restoreTerminal();
    std::abort();
  });
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(drain(notes_[0]), "N");
  EXPECT_EQ(drain(master_), "");
}

}  // namespace
}  // namespace tarvo
