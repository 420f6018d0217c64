#include "platform/background_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace tarvo {
namespace {

// The test binary started as its own background process: its output, stdout and stderr
// alike, lands in the log, and none of this process's open files goes with it.
TEST(BackgroundProcess, WritesToItsLogAndTakesNoOtherFileAlong) {
  char tmpl[] = "/tmp/bgproc-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string log = std::string(tmpl) + "/run.log";
  int held = open(tmpl, O_RDONLY | O_DIRECTORY);  // inherited unless it is closed
  ASSERT_GE(held, 3);
  setenv("TARVO_BG_PROBE", std::to_string(held).c_str(), 1);
  std::string error;
  int pid = startBackgroundSelf(
      {"--gtest_filter=BackgroundProcess.ProbeChild", "--gtest_also_run_disabled_tests"}, log,
      &error);
  unsetenv("TARVO_BG_PROBE");
  ASSERT_GT(pid, 0) << error;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("probe: out"), std::string::npos) << text;
  EXPECT_NE(text.find("probe: err"), std::string::npos) << text;
  EXPECT_NE(text.find("probe: not inherited"), std::string::npos) << text;
  close(held);
  std::filesystem::remove_all(tmpl);
  EXPECT_EQ(startBackgroundSelf({}, "/nonexistent/dir/log", &error), 0);
}

// Runs only as the child above.
TEST(BackgroundProcess, ProbeChild) {
  const char* fd = std::getenv("TARVO_BG_PROBE");
  if (!fd) GTEST_SKIP() << "run by WritesToItsLogAndTakesNoOtherFileAlong";
  std::cout << "probe: out" << std::endl;
  std::cerr << "probe: err" << std::endl;
  if (fcntl(std::atoi(fd), F_GETFD) == -1) std::cout << "probe: not inherited" << std::endl;
}

}  // namespace
}  // namespace tarvo
