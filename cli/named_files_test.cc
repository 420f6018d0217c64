// The files named on a subcommand's line, as every subcommand takes them: a FIFO or a device
// is refused at once, and a hostile file name or record reaches no terminal raw.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/check_command.h"
#include "cli/export_command.h"
#include "cli/plot_command.h"
#include "cli/ports_command.h"
#include "cli/ports_table.h"
#include "cli/view_command.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "tests/data_records.h"
#include "tests/in_child.h"
#include "tests/temp_dir.h"
#include "tests/terminal_safe.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

using Command = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;

// Every subcommand that reads a file it is given, with the folder it runs in.
struct Subcommand {
  const char* name;
  Command run;
};

std::vector<Subcommand> subcommands(const std::string& folder) {
  return {
      {"check", [](auto& a, auto& o, auto& e) { return runCheckCommand(a, o, e); }},
      {"export", [folder](auto& a, auto& o, auto& e) { return runExportCommand(a, folder, o, e); }},
      {"plot", [folder](auto& a, auto& o,
                        auto& e) { return runPlotCommand(a, folder, MonotonicClock(), o, e); }},
      {"view",
       [folder](auto& a, auto& o, auto& e) {
         int status = 0;
         return prepareView(a, folder, o, e, status) ? 0 : status;
       }},
  };
}

Outcome run(const Command& c, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = c(args, out, err);
  return {status, out.str(), err.str()};
}

std::string record(const std::string& name, const std::string& note) {
  return stepRecord(name, note, 1.5f, -0.5f, 0.25f);
}

class NamedFiles : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.file(name), std::ios::binary) << bytes;
    return dir_.file(name);
  }
  Command command(const char* name) {
    for (const Subcommand& s : subcommands(dir_.path().string()))
      if (std::string(s.name) == name) return s.run;
    return {};
  }
  TempDir dir_{"named-files"};
};

// A FIFO under a named file's name would hold the open for good: each subcommand says it is
// no regular file and ends with 2. Each runs in a child under an alarm, so a regression
// fails within seconds.
TEST_F(NamedFiles, AFifoIsRefusedAtOnce) {
  std::string fifo = dir_.file("F.TK4");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string good = file("GOOD.TK4", record("S1", "NRM"));
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"check", {fifo}},
      {"check", {"--magic", fifo}},
      {"export", {"csv", dir_.file("o.csv"), fifo}},
      {"export", {"csv", "-", good, fifo}},
      {"export", {"magic", dir_.file("out"), fifo}},
      {"export", {"magic", dir_.file("out"), "--sites", fifo, good}},
      {"plot", {"S1", fifo, "-o", dir_.file("S1.svg")}},
      {"plot", {"--all", dir_.path().string(), fifo}},
      {"view", {fifo}},
  };
  for (const auto& [name, args] : cases) {
    Command c = command(name);
    std::string what = name;
    for (const std::string& a : args) what += " " + a;
    int got = runInChild([&] {
      Outcome r = run(c, args);
      bool told = r.err.find("F.TK4: not a regular file") != std::string::npos;
      return r.status == 2 && told ? 0 : 10 + r.status;
    });
    EXPECT_EQ(got, 0) << what << (got == kChildTimedOut ? ": still waiting on the FIFO" : "");
    EXPECT_FALSE(fs::exists(dir_.file("o.csv")) || fs::exists(dir_.file("out"))) << what;
  }
  // A device is refused the same way.
  Outcome dev = run(command("check"), {"/dev/null"});
  EXPECT_EQ(dev.status, 2);
  EXPECT_EQ(dev.err, "tarvo check: /dev/null: not a regular file\n");
}

// A file name and records that carry terminal controls: whatever each subcommand prints of
// them, on stdout or stderr, is escaped.
TEST_F(NamedFiles, HostileNamesAndRecordsAreEscaped) {
  const std::string title = "\x1b]0;owned\x07";
  std::string hostile = file(title + "\x1b[2J.TK4", record("\x1b[6n",
                                                           "A\x9b"
                                                           "5"));
  std::string missing = dir_.file("\x1b]52;c;eA==\x07.TK4");
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"check", {hostile}},
      {"check", {missing}},
      {"check", {"--magic", missing}},
      {"export", {"csv", "-", hostile}},
      {"export", {"csv", dir_.file("o\x1b[2J.csv"), hostile}},
      {"export", {"csv", "-", missing}},
      {"export", {"magic", dir_.file("m\x1b[2J"), hostile, "--allow-unknown-steps"}},
      {"export", {"magic", dir_.file("m2"), missing}},
      {"export", {"magic", dir_.file("m3"), "--sites", missing, hostile}},
      {"export", {"csv", "-", "--bogus\x1b[2J"}},
      {"plot", {"\x1b[6n", hostile, "-o", dir_.file("p\x1b[2J.svg")}},
      {"plot", {"\x1b[6n", missing, "-o", dir_.file("p.svg")}},
      {"plot", {"NONE\x1b[2J", hostile, "-o", dir_.file("p.svg")}},
      {"plot", {"S", "--up", "\x1b[2J", "-o", "p.svg"}},
      {"view", {missing}},
      {"view", {"-\x1b[2J"}},
  };
  for (const auto& [name, args] : cases) {
    Outcome r = run(command(name), args);
    std::string what = name;
    for (const std::string& a : args) what += " " + a;
    EXPECT_EQ(firstRawControl(r.out), std::string::npos) << what << ":\n" << r.out;
    EXPECT_EQ(firstRawControl(r.err), std::string::npos) << what << ":\n" << r.err;
    EXPECT_NE(r.out + r.err, "") << what;
  }
  Outcome c = run(command("check"), {hostile});
  EXPECT_NE(c.out.find("\\x1b]0;owned\\x07\\x1b[2J.TK4: 1 record"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("line 1  \\x1b[6n A\\x9b5"), std::string::npos) << c.out;
}

// The files the CSV and MagIC exports write keep what the records hold, escaped.
TEST_F(NamedFiles, WrittenFilesHoldNoRawControlByte) {
  std::string hostile = file("H\x1b[2J.TK4", record("S\x1b[6n", "NRM\x9b"));
  std::string csv = dir_.file("o.csv");
  ASSERT_EQ(run(command("export"), {"csv", csv, hostile}).status, 0);
  std::string csvText = readFileCapped(csv, 1 << 20).bytes;
  EXPECT_EQ(firstRawControl(csvText), std::string::npos) << csvText;
  EXPECT_NE(csvText.find("S\\x1b[6n"), std::string::npos) << csvText;

  std::string out = dir_.file("magic");
  Outcome m = run(command("export"), {"magic", out, hostile, "--allow-unknown-steps", "--reference",
                                      "R\x1b[2J", "--volume", "10"});
  ASSERT_EQ(m.status, 1) << m.err;  // written; no sites given
  for (const auto& entry : fs::directory_iterator(out)) {
    std::string text = readFileCapped(entry.path().string(), 1 << 20).bytes;
    std::string bad = text;
    for (char& ch : bad)
      if (ch == '\t') ch = ' ';  // MagIC's own separator
    EXPECT_EQ(firstRawControl(bad), std::string::npos) << entry.path() << ":\n" << text;
  }
}

// Device, driver and process names come from /sys and /proc: the table escapes them.
TEST(PortsOutput, DeviceAndProcessNamesAreEscaped) {
  SerialDevice d;
  d.path = d.device = "/dev/ttyUSB0";
  d.byId = "/dev/serial/by-id/usb-\x1b]0;x\x07";
  d.usbId = "0403:6001";
  d.usbName =
      "FT\x9b"
      "6n";
  d.state = PortState::Locked;
  d.pid = 7;
  d.program = "\x1b[2Jtarvo";
  std::string table = formatPortTable({d});
  EXPECT_EQ(firstRawControl(table), std::string::npos) << table;
  EXPECT_NE(table.find("locked by PID 7 (\\x1b[2Jtarvo)"), std::string::npos) << table;

  std::ostringstream out, err;
  TempDir root("ports-root");
  SystemRoots none{root.file("dev"), root.file("sys"), root.file("proc"), root.file("lock")};
  EXPECT_EQ(runPortsCommand({root.file("\x1b[2Jgone")}, out, err, none), 1);
  EXPECT_EQ(firstRawControl(out.str() + err.str()), std::string::npos) << out.str() << err.str();
  std::ostringstream out2, err2;
  EXPECT_EQ(runPortsCommand({"--\x1b[2J"}, out2, err2, none), 2);
  EXPECT_EQ(firstRawControl(err2.str()), std::string::npos) << err2.str();
}

}  // namespace
}  // namespace tarvo
