/*
 * Builds a simulated run of the program and scripts the keys it reads. A test first queues steps
 * on the terminal with the answer, reply, press and snapshot helpers, and then hands a routine to
 * run. Each step holds a condition on the screen or the console, so keys follow the program's
 * progress and not a fixed timing. The file helpers work in the same temporary directory the
 * program is wired to, to prepare input or check results.
 */
#include "tests/scenario.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <ostream>

#include "dialogue/termination.h"
#include "journal/journal.h"
#include "measure/position_sequences.h"
#include "shell/program.h"
#include "tests/config_line.h"

namespace tarvo {

namespace {

// True when the screen up to the cursor, trailing blanks aside, ends with `text`. Rows
// are 80 wide, so joined rows read on across a wrapped line.
bool waitsAfter(const ScreenModel& s, const std::string& text) {
  std::string before;
  for (int r = 1; r < s.cursorRow; ++r) before += s.rowText(r);
  // Columns count from 1: with the cursor in column 10, the nine cells before it are taken.
  before += s.rowText(s.cursorRow).substr(0, static_cast<std::size_t>(s.cursorColumn - 1));
  auto trimmed = [](std::string t) {
    // For an all-blank string the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  };
  before = trimmed(before);
  // The wanted text loses its trailing blanks too; otherwise "Name? " could never match a screen
  // already cut to "Name?".
  std::string want = trimmed(text);
  return before.size() >= want.size() &&
         before.compare(before.size() - want.size(), want.size(), want) == 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, RunEnd end) {
  switch (end) {
    case RunEnd::Returned:
      return out << "Returned";
    case RunEnd::Terminated:
      return out << "Terminated";
    case RunEnd::Stuck:
      return out << "Stuck";
  }
  return out;
}

// Members are built in declaration order, so tmp exists before dir and fs take its path, and the
// wiring in the body sees them all complete.
Scenario::Scenario()
    : dir(tmp.path()), fs(dir.string()), instrument(SimOptions{}), ports(instrument, clock) {
  wireRunState(st, console, clock, waiter, fs, ports);
  wireSimulatedOperator(st, instrument);
}

Scenario::~Scenario() = default;

// Other exceptions pass through to the test framework. Status and reason keep their defaults
// unless the program was terminated.
RunOutcome Scenario::run(const std::function<void()>& routine) {
  RunOutcome outcome;
  try {
    routine();
    outcome.end = RunEnd::Returned;
  } catch (const ProgramTerminated& end) {
    outcome.end = RunEnd::Terminated;
    outcome.status = end.status;
    outcome.reason = end.reason;
  } catch (const ScriptStuck&) {
    outcome.end = RunEnd::Stuck;
  }
  outcome.screen = screenDump();
  return outcome;
}

void Scenario::pressWhenReady(int key) {
  terminal.whenCondition(
      [this, key](const ScreenModel&) {
        if (!console.isArmed(key) || InstrumentBusy::busy()) return false;
        // After a press accepted at render 5, the next waits for render 6 or later, so two queued
        // presses cannot both go out on one drawing.
        if (terminal.renders() <= lastPressRender_) return false;
        lastPressRender_ = terminal.renders();
        return true;
      },
      {functionKey(key)});
}

void Scenario::answer(std::string prompt, std::string text) {
  constexpr std::size_t kChunk = 12;
  // Enter counts as part of the text, so an empty answer still makes one step.
  text += '\r';
  for (std::size_t done = 0; done < text.size(); done += kChunk) {
    // Thirty characters and Enter go as 12, 12 and 7 keys, waiting for the bare prompt, then 12
    // and then 24 echoed characters.
    std::string shown = prompt + "? " + text.substr(0, done);
    // The condition runs after this loop pass has ended, so it holds its own copy of the string.
    terminal.whenCondition([shown](const ScreenModel& s) { return waitsAfter(s, shown); },
                           keysOf(text.substr(done, kChunk)));
  }
}

void Scenario::reply(std::string prompt, std::vector<Key> keys) {
  terminal.whenCondition([prompt](const ScreenModel& s) { return waitsAfter(s, prompt); },
                         std::move(keys));
}

void Scenario::reply(std::string prompt, std::string keys) {
  reply(std::move(prompt), keysOf(keys));
}

// Sends no keys. `out` must stay valid until the step fires, and is left untouched if the text
// never shows.
void Scenario::snapshot(std::string text, std::string* out) {
  terminal.whenCondition(
      [text, out](const ScreenModel& s) {
        std::string dump = s.dump();
        if (dump.find(text) == std::string::npos) return false;
        *out = dump;
        return true;
      },
      {});
}

// Names must be relative, since joining an absolute path would replace the directory.
std::string Scenario::hostPath(std::string_view name) const {
  return (dir / std::string(name)).string();
}

bool Scenario::runOnJournal(const char* sql) const {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(hostPath(kJournalFileName).c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  // SQLite can hand back a handle even when opening fails, so it is closed on both outcomes;
  // closing null does nothing.
  sqlite3_close(db);
  return ok;
}

void Scenario::writeFile(std::string_view name, std::string_view bytes) const {
  std::ofstream out(hostPath(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, just like an empty one; fileExists tells them apart.
std::string Scenario::readFile(std::string_view name) const {
  std::ifstream in(hostPath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Scenario::fileExists(std::string_view name) const {
  return std::filesystem::exists(hostPath(name));
}

void Scenario::makeDirectory(std::string_view name) const {
  std::filesystem::create_directories(hostPath(name));
}

// Replaces any earlier ZUZOR4.CFG, so a test that needs other settings must write its own file
// afterwards.
void Scenario::writeStandardConfiguration() const {
  std::string text;
  text += configLine("  1", "Serial Communication Port Number [ 1 / 2 ]");
  text += configLine(" 12    0   12   90", "Orientation Parameters");
  text += configLine(" 10.80", "Specimen Volume");
  text += configLine(" 10.00    5.00", "Calibration Standard Magnetization and Volume");
  text += configLine("  2", "Holder Type: 0-Auto  1-SemiAuto  2-Manual");
  text += configLine("  0", "Specimen Type: 0-Cylinder  1-Cube");
  text += configLine("  0", "Speed of Rotation: 0-High  1-Low");
  text += configLine("  6.90000E+00 -3.75000E+01", "Gain and Phase for High Speed");
  text += configLine("  7.10000E+01  7.30000E+01", "Gain and Phase for Low Speed");
  text += configLine("  0.00000E+00  0.00000E+00", "Standard Holder Remanent Values");
  text += configLine("  0.00000E+00  0.00000E+00", "Auto Holder Remanent Values - P1");
  text += configLine("  0.00000E+00  0.00000E+00", "Auto Holder Remanent Values - P2");
  text += configLine("  0.00000E+00  0.00000E+00", "Auto Holder Remanent Values - P3");
  writeFile("ZUZOR4.CFG", text);
}

// Looks anywhere on the screen, regardless of the cursor, so text left from an earlier step also
// counts.
bool Scenario::screenShows(std::string_view text) const {
  return screenDump().find(text) != std::string::npos;
}

}  // namespace tarvo
