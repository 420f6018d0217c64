// Without libpq on the machine, `tarvo lab` says so and fails as it does for a server it
// cannot reach; with it, the forwarders reach the library (every other lab test).
#include "lab/libpq_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "lab/lab_command.h"

namespace tarvo {
namespace {

TEST(LibpqLoader, AMissingLibraryIsACommandThatCannotConnect) {
  if (!openLibpqFromForTesting("libpq-not-here.so.5"))
    GTEST_SKIP() << "libpq already opened in this process: run through ctest";
  std::string folder = testing::TempDir();
  for (const char* command : {"init", "push"}) {
    std::ostringstream out, err;
    EXPECT_EQ(runLabCommand({command, "host=/nowhere dbname=lab"}, folder, out, err), 1);
    EXPECT_NE(err.str().find("cannot connect: the PostgreSQL client library libpq.so.5 could "
                             "not be loaded: libpq-not-here.so.5"),
              std::string::npos)
        << err.str();
  }
}

}  // namespace
}  // namespace tarvo
