// The fixture every app scenario test stands on: the program wired as it runs, on a
// scripted terminal, a virtual clock and the instrument simulator, in a temporary current
// directory that is removed afterwards.
//
//   struct MyTest : Scenario {};
//   TEST_F(MyTest, Something) {
//     writeFile("ZUZOR4.CFG", ...);
//     terminal.when("--> Press any key", " ");
//     RunOutcome r = run([&] { runStartup(st); });
//     EXPECT_EQ(r.end, RunEnd::Terminated);
//   }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"
#include "state/run_state.h"
#include "tests/temp_dir.h"

namespace tarvo {

enum class RunEnd {
  Returned,    // the routine came back by itself
  Terminated,  // it ended the program (ProgramTerminated)
  Stuck,       // it waited for a key the script never gave (ScriptStuck)
};

struct RunOutcome {
  RunEnd end = RunEnd::Returned;
  int status = 0;      // exit status when Terminated
  std::string reason;  // why a refused start ended (ProgramTerminated::reason)
  std::string screen;  // the screen when it ended, 25 lines
};

std::ostream& operator<<(std::ostream& out, RunEnd end);

class Scenario : public ::testing::Test {
 protected:
  Scenario();
  ~Scenario() override;

  // Runs `routine` until it returns, ends the program or gets stuck.
  RunOutcome run(const std::function<void()>& routine);

  // Types `text` and Enter once the program waits at the line prompt `prompt` (its text
  // before "? "), a few keys at a time as the echo appears: the console keeps only a short
  // type-ahead.
  void answer(std::string prompt, std::string text);
  // Types `keys` once the program waits right after `prompt` (the screen up to the cursor
  // ends with it), so an answer is never typed into an earlier screen that still shows
  // the same text.
  void reply(std::string prompt, std::string keys);
  void reply(std::string prompt, std::vector<Key> keys);
  // Presses function key `key` once it is armed, no instrument exchange is running and the
  // screen was drawn since the press before (so that press has been acted on).
  void pressWhenReady(int key);
  int lastPressRender_ = 0;

  // Keeps the whole screen in `*out` the first time `text` shows, in script order (after
  // the keys of the steps before it have been read).
  void snapshot(std::string text, std::string* out);

  // Runs `sql` on the folder's journal as another program would, for what the program
  // itself never writes (a trigger that refuses, rows a kill lost). False on an error.
  bool runOnJournal(const char* sql) const;

  // Files in the temporary current directory (names relative to it).
  std::string hostPath(std::string_view name) const;
  void writeFile(std::string_view name, std::string_view bytes) const;
  std::string readFile(std::string_view name) const;
  bool fileExists(std::string_view name) const;
  void makeDirectory(std::string_view name) const;
  // A valid configuration file: Manual holder, calibrated, legal parameters, volume and
  // standard in range (what a lab would have after its first session).
  void writeStandardConfiguration() const;

  // Screen checks.
  std::string row(int r) const { return console.rowText(r); }
  bool screenShows(std::string_view text) const;
  std::string screenDump() const { return console.screen().dump(); }

  TempDir tmp{"tarvo-scenario"};
  std::filesystem::path dir;
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};
  DosFs fs;
  InstrumentModel instrument;
  SimPortProvider ports;
  RunState st;
};

}  // namespace tarvo
