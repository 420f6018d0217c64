// tk4sim as a program: spawned from the build directory, talked to over its
// pseudo-terminal through the program's own tty serial port, steered on its stdin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_posix.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Runs one tk4sim child with its stdin and stdout on pipes. When the environment variable, a pipe
// or the fork fails, the constructor just returns and started() is false, so a test asserts
// started() before using the object. A failed execv is not caught that way: the child exists, then
// ends.
class Tk4sim {
 public:
  explicit Tk4sim(std::vector<std::string> args) {
    const char* dir = std::getenv("TARVO_BUILD_DIR");
    if (dir == nullptr) return;
    const std::string program = std::string(dir) + "/tk4sim";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // With its own copy of in[1] open, the child's stdin would not reach end of file when the
      // test closes toChild_.
      close(in[1]);
      close(out[0]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
      // from the test program by the fork; waitExit() then returns 127.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Tk4sim() {
    // Covers a test that stopped early: the child is killed and reaped. Once waitExit() has reaped
    // it, the pid may belong to another process, hence the exited_ test.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // One line of its stdout, or "" after `seconds`.
  std::string readLine(double seconds = 5) {
    // The deadline is fixed once, so output arriving in pieces does not extend the wait. Text
    // after the first newline, or a line still incomplete at the deadline, stays in buffer_ for
    // the next call.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (auto eol = buffer_.find('\n'); eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) != 1) return "";
      char chunk[256];
      ssize_t n = read(fromChild_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Takes the next stdout line as the reply, so lines must be read in step: the path printed at
  // start has to be read first, or it would pass for the first command's reply.
  std::string command(const std::string& line) {
    std::string text = line + "\n";
    if (write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    return readLine();
  }

  // Exit status, or -1 if it has not ended within `seconds`.
  int waitExit(double seconds = 5) {
    // Tries every 10 ms, 500 times for the default 5 s. Death by a signal gives 128 plus its
    // number, so an uncaught SIGTERM would show as 143, not 0.
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // CPU seconds used so far (user + system).
  double cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name in parentheses may itself hold spaces or ')', so the text is cut behind the
    // last ')' and the space after it. What is left starts at field 3, which is why the count
    // starts there on its way to utime (14) and stime (15). The process must not have been reaped
    // yet, or there is no text to cut.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) {
        stime = std::stol(f);
        break;
      }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

// A reply line (without CR) read through the port within `seconds`; "" when none came.
std::string exchange(SerialPort& port, int command, double seconds = 2) {
  if (!port.writeByte(static_cast<std::uint8_t>(command))) return "<write failed>";
  std::string line;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{port.fd(), POLLIN, 0};
    // Waits at most 20 ms at a time, so the deadline is checked even when nothing arrives. A line
    // still lacking its CR by then is dropped.
    poll(&p, 1, 20);
    while (port.bytesWaiting() > 0) {
      ReadResult r = port.readByte();
      if (!r.ok) break;
      if (r.byte == '\r') return line;
      line += static_cast<char>(r.byte);
    }
  }
  return "";
}

class Tk4simTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TARVO_BUILD_DIR") == nullptr) GTEST_SKIP() << "TARVO_BUILD_DIR not set";
    link = (dir / "line").string();
  }

  TempDir tmp{"tk4sim_test"};
  fs::path dir = tmp.path();
  std::string link;
};

TEST_F(Tk4simTest, ServesTheInstrumentAndObeysControlCommands) {
  const std::string log = (dir / "sim.log").string();
  Tk4sim sim({"--time-scale", "0", "--link", link, "--log", log, "--holder", "auto"});
  ASSERT_TRUE(sim.started());
  const std::string path = sim.readLine();
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  EXPECT_EQ(fs::read_symlink(link).string(), path);

  PosixSerialPort port(link);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(exchange(port, 'a'), "TK-4A ready");
  EXPECT_EQ(exchange(port, 'r'), "Ok");
  const std::string reading = exchange(port, 'g');
  ASSERT_EQ(reading.size(), 26u) << reading;
  EXPECT_EQ(reading.substr(0, 2), "GR");

  EXPECT_EQ(sim.command("empty").rfind("ok empty holder", 0), 0u);
  EXPECT_NE(exchange(port, 'g'), reading);
  EXPECT_EQ(sim.command("fault no-reply"), "ok fault no-reply on the next reply");
  EXPECT_EQ(exchange(port, 'a', 0.3), "");
  EXPECT_EQ(exchange(port, 'a'), "TK-4A ready");
  EXPECT_EQ(sim.command("position 9"), "error position 1..3");
  EXPECT_EQ(sim.command("bogus").rfind("error unknown command", 0), 0u);

  EXPECT_EQ(sim.command("quit"), "ok quit");
  EXPECT_EQ(sim.waitExit(), 0);
  // symlink_status does not follow the link. Following it would report a link left behind as
  // missing too, once the terminal it points to is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<- 'a'"), std::string::npos);
  EXPECT_NE(text.find("-> TK-4A ready<13>"), std::string::npos);
}

TEST_F(Tk4simTest, HangUpAndVanishReachTheProgramsEnd) {
  Tk4sim sim({"--time-scale", "0", "--link", link});
  ASSERT_TRUE(sim.started());
  ASSERT_FALSE(sim.readLine().empty());
  PosixSerialPort port(link);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(exchange(port, 'a'), "TK-4 ready");

  EXPECT_EQ(sim.command("fault hangup").rfind("ok fault hangup; serving /dev/pts/", 0), 0u);
  // The port still holds the old terminal, whose other end is closed, so it has to be closed and
  // opened again through the link to reach the new one.
  EXPECT_EQ(port.bytesWaiting(), -1);
  port.close();
  ASSERT_TRUE(port.open());  // the link leads to the line plugged in again
  EXPECT_EQ(exchange(port, 'a'), "TK-4 ready");

  EXPECT_EQ(sim.command("fault vanish").rfind("ok fault vanish", 0), 0u);
  EXPECT_EQ(port.bytesWaiting(), -1);
  port.close();
  EXPECT_FALSE(port.open());
  EXPECT_EQ(sim.command("restore").rfind("ok device restored; serving", 0), 0u);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(exchange(port, 'a'), "TK-4 ready");
}

TEST_F(Tk4simTest, IdlesWithoutSpinningAndEndsOnSigterm) {
  Tk4sim sim({"--link", link});  // real time: a measurement runs 10 s
  ASSERT_TRUE(sim.started());
  ASSERT_FALSE(sim.readLine().empty());
  {
    PosixSerialPort port(link);
    ASSERT_TRUE(port.open());
    EXPECT_EQ(exchange(port, 'a'), "TK-4 ready");
    port.writeByte('g');  // leaves a measurement running with nobody listening
  }
  const double before = sim.cpuSeconds();
  // The 600 ms lie well inside the 10 s measurement, so a reply is pending throughout; a loop that
  // spun instead of sleeping could use up to 0.6 s of CPU time.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_LT(sim.cpuSeconds() - before, 0.1);
  kill(sim.pid(), SIGTERM);
  EXPECT_EQ(sim.waitExit(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(Tk4simTest, RefusesBadArgumentsAndAFileInPlaceOfTheLink) {
  std::ofstream(link) << "not a link";
  Tk4sim clobber({"--link", link});
  ASSERT_TRUE(clobber.started());
  // Status 1 comes from run(), which could not make the link; the 2 further down comes from
  // main(), before a terminal is opened.
  EXPECT_EQ(clobber.waitExit(), 1);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));

  Tk4sim bad({"--holder", "sideways"});
  ASSERT_TRUE(bad.started());
  EXPECT_EQ(bad.waitExit(), 2);
}

}  // namespace
}  // namespace tarvo
