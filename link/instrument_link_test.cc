/*
 * Runs command and reply exchanges against a simulated instrument on a virtual clock, then checks
 * the reply the link keeps and the order of the events it raised. A Bench wires one link and opens
 * port 1; a test sends a command, may inject a fault, and awaits the reply. Echoes go to a list of
 * their own, because passes without a new byte repeat them and would swamp the log.
 */
#include "link/instrument_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/reply_parser.h"
#include "platform/clock.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"
#include "tests/virtual_link_waits.h"

namespace tarvo {
namespace {

// The link's waits on the virtual clock; an Escape "pressed" runs at the next step boundary.
// Every event the link reported, as one line of text each.
struct RecordedEvents : LinkEvents {
  void measurementBegun() override { log.push_back("begun"); }
  void measurementEcho(std::string_view received, bool cut) override {
    // Copied, since the view points into a line buffer that changes with the next byte.
    echoes.emplace_back(received);
    if (cut) log.push_back("cut " + std::string(received));
  }
  void replyReceived(std::string_view text) override {
    log.push_back("reply " + std::string(text));
  }
  void wrongFormat(bool warned, bool componentsUsed, const LinkHandler&) override {
    log.push_back(std::string("format warned=") + (warned ? "1" : "0") +
                  " used=" + (componentsUsed ? "1" : "0"));
  }
  void noMessage(std::string_view notice, bool measurementWait) override {
    log.push_back("none " + std::string(notice) + (measurementWait ? " g" : ""));
  }
  std::vector<std::string> log;
  std::vector<std::string> echoes;
};

// The link on the simulator with no console: nothing but its waits and its events.
struct Bench {
  // With told false the link gets no events object and events stays null. The port is opened last,
  // because openPort needs the ports and tells the waiter which line to watch.
  Bench(bool told = true) : model(options()) {
    link.useConfig(config);
    link.usePorts(ports);
    link.useWaiter(waiter);
    auto w = std::make_unique<VirtualWaits>(clock, waiter);
    waits = w.get();
    link.useWaits(std::move(w));
    if (told) {
      auto e = std::make_unique<RecordedEvents>();
      events = e.get();
      link.useEvents(std::move(e));
    }
    EXPECT_TRUE(openPort(link, 1));
  }
  static SimOptions options() {
    SimOptions o;
    o.timeScale = 0.1;
    return o;
  }
  // The reference is to the link's own last reply, so the next exchange on the same bench
  // overwrites it.
  const DeviceReply& exchange(int code, int repetition = 0) {
    sendCommand(link, code);
    return awaitReply(link, repetition);
  }
  std::string lastLine() const { return model.repliesSent().back(); }

  // The order matters: the waiter is built from the clock and terminal, the ports from the model
  // and clock. The link comes after them and so is destroyed before them.
  VirtualClock clock;
  ScriptedTerminal terminal;  // only the waiter's key side: no key is ever pressed
  VirtualWaiter waiter{clock, terminal};
  InstrumentConfig config;
  InstrumentModel model;
  SimPortProvider ports{model, clock};
  InstrumentLink link;
  VirtualWaits* waits = nullptr;
  RecordedEvents* events = nullptr;
};

TEST(InstrumentLinkEvents, MeasurementIsEchoedByteByByteThenReported) {
  Bench b;
  const DeviceReply& r = b.exchange('g');
  const std::string line = b.lastLine();
  EXPECT_EQ(b.events->log, (std::vector<std::string>{"begun", "reply " + line}));
  EXPECT_EQ(r.text, line);
  // Each byte once as the newest, the CR last; passes without a new byte repeat the last
  // (before the first, an empty one).
  std::vector<std::string> grown;
  // Drops empty and repeated echoes, leaving one entry per byte. This holds while the reply and
  // its CR fit in 27 bytes; a longer one would lose its front and log a cut.
  for (const std::string& e : b.events->echoes)
    if (!e.empty() && (grown.empty() || grown.back() != e)) grown.push_back(e);
  ASSERT_EQ(grown.size(), line.size() + 1);
  for (std::size_t i = 0; i < line.size(); ++i) EXPECT_EQ(grown[i], line.substr(0, i + 1));
  EXPECT_EQ(grown.back(), line + "\r");
  EXPECT_FALSE(b.waits->armed);
}

TEST(InstrumentLinkEvents, WhatEachReplyReports) {
  struct Row {
    const char* what;
    std::vector<Fault> faults;
    int code;
    int repetition;
    std::vector<std::string> tail;  // the log after "begun" (for g) or from its start
  };
  const std::string none = std::string("none ") + kNoMessageReply;
  // An empty first entry stands for the reply line, filled in once its text is known. A reply not
  // beginning with G is warned of while repetition is below 2, so 1 warns and 2 is silent, though
  // its components are used either way.
  const Row rows[] = {
      {"no reply to a measurement", {Fault::NoReply}, 'g', 0, {none + " g"}},
      {"no reply to another command", {Fault::NoReply}, 'a', 0, {none}},
      {"not G, first repetitions", {Fault::NotG}, 'g', 1, {"", "format warned=1 used=1"}},
      {"not G, from the second repetition", {Fault::NotG}, 'g', 2, {""}},
      {"no components", {Fault::MalformedLine}, 'g', 0, {"", "format warned=0 used=0"}},
      {"no components, not G",
       {Fault::MalformedLine, Fault::NotG},
       'g',
       0,
       {"", "format warned=1 used=0"}},
      {"the instrument's own error", {Fault::InstrumentError}, 'g', 0, {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bench b;
    for (Fault f : row.faults) b.model.injectFault(f);
    const DeviceReply& r = b.exchange(row.code, row.repetition);
    std::vector<std::string> log = b.events->log;
    // Removed only if present: a measurement that brings no byte never logs it.
    if (!log.empty() && log.front() == "begun") log.erase(log.begin());
    std::vector<std::string> expected = row.tail;
    if (!expected.empty() && expected.front().empty()) expected.front() = "reply " + r.text;
    EXPECT_EQ(log, expected);
  }
}

TEST(InstrumentLinkEvents, LongLinesAreReportedByTheirTails) {
  Bench other;
  sendCommand(other.link, 'a');
  other.model.injectFault(Fault::LineNoise, 100);
  // The kept 28 characters end with the 10 of "TK-4 ready", so 18 characters of noise stand before
  // it.
  const DeviceReply& r = awaitReply(other.link);
  ASSERT_EQ(r.text.size(), 28u);
  EXPECT_EQ(r.text.substr(18), "TK-4 ready");
  EXPECT_EQ(other.events->log.back(), "reply " + r.text);

  Bench measured;
  sendCommand(measured.link, 'g');
  measured.model.injectFault(Fault::LineNoise, 4);  // 30 bytes and the CR
  awaitReply(measured.link);
  bool cut = false;
  // Of the 31 bytes, the 28th to the 31st each push the line past 27, and it is trimmed back every
  // time.
  for (const std::string& e : measured.events->log) {
    if (e.rfind("cut ", 0) != 0) continue;
    cut = true;
    EXPECT_EQ(e.size(), 4u + 27u);
  }
  EXPECT_TRUE(cut);
}

TEST(InstrumentLinkEvents, EscapeIsArmedForTheMeasurementWaitAlone) {
  Bench b;
  int handled = 0;
  // Runs inside the outer wait and does a whole exchange of its own. abortWait must come last,
  // because awaitReply clears the abort request when it starts. The outer wait then sets noReply
  // but leaves the inner reply's text, "Stopped".
  b.link.onEscape([&] {
    ++handled;
    sendCommand(b.link, 27);
    awaitReply(b.link);
    abortWait(b.link);
  });
  // Pressed before the 'a' exchange, which arms no handler, so the key stays pending until the 'g'
  // wait.
  b.waits->escapePressed = true;
  EXPECT_EQ(b.exchange('a').text, "TK-4 ready");
  EXPECT_EQ(handled, 0);
  const DeviceReply& r = b.exchange('g');
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(r.noReply);
  EXPECT_EQ(r.text, "Stopped");
  EXPECT_FALSE(b.waits->armed);
}

TEST(InstrumentLinkEvents, ALinkThatTellsNobodyStillExchanges) {
  Bench b(false);
  const DeviceReply& r = b.exchange('g');
  EXPECT_FALSE(r.noReply);
  EXPECT_EQ(r.text, b.lastLine());
  b.model.injectFault(Fault::NoReply);
  EXPECT_EQ(b.exchange('a').text, kNoMessageReply);
}

}  // namespace
}  // namespace tarvo
