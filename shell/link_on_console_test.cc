/*
 * Runs the instrument link against a simulated instrument, console and terminal on a virtual
 * clock, so that waits of up to 70 s can be checked to a few milliseconds. A Bench wires the parts
 * together; a test sends a command through it, awaits the reply, then compares the reply fields,
 * the painted corner, the bells and the elapsed time. FilmingTerminal keeps earlier screens with
 * their times, which lets a test check echoes and notices that later painting replaced. Faults
 * come either from a direct call on the model or from a trigger tied to the model's log, which
 * hits in the middle of an exchange. Faults meant for a reply must be injected before the wait
 * that takes it.
 */
#include "shell/link_on_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "link/reply_parser.h"
#include "platform/clock.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"

namespace tarvo {
namespace {

// Both notices are padded on the left to exactly 28 characters, the corner's width from column 52
// to 79, so they can be compared whole with textAt(s, row, 52, 28).
constexpr char kNoMessage[] = "     ### No message received";
constexpr char kIllegalFormat[] = "  ## Illegal message format!";

// Every distinct screen the operator saw, with the clock time it appeared.
class FilmingTerminal : public ScriptedTerminal {
 public:
  struct Frame {
    double time;
    ScreenModel screen;
  };
  explicit FilmingTerminal(const Clock& clock) : clock_(clock) {}
  // The base class renders first, then the screen is compared with the last stored frame only.
  // Repeated renders of one screen thus keep the time of the first, while a screen that comes back
  // after another is stored again.
  void render(const ScreenModel& screen, bool keyLineShown) override {
    ScriptedTerminal::render(screen, keyLineShown);
    if (frames.empty() || frames.back().screen.cells != screen.cells)
      frames.push_back({clock_.now(), screen});
  }
  // The pointer leads into `frames`, so a later render that adds a frame may leave it dangling.
  // Use it before the next exchange. Null means that no stored screen satisfied the predicate.
  const Frame* first(const std::function<bool(const ScreenModel&)>& holds) const {
    for (const Frame& f : frames)
      if (holds(f.screen)) return &f;
    return nullptr;
  }
  std::vector<Frame> frames;

 private:
  const Clock& clock_;
};

// Columns count from 1 as on the console, hence the -1: column 52 is index 51 of the row's text.
std::string textAt(const ScreenModel& s, int row, int column, int length) {
  return s.rowText(row).substr(column - 1, length);
}

// The run covers columns column to column + length - 1: 54 with length 26 checks 54 to 79.
bool colourRun(const ScreenModel& s, int row, int column, int length, int colour) {
  for (int c = column; c < column + length; ++c)
    if (s.at(row, c).colour != colour) return false;
  return true;
}

SimOptions quickSim(HolderType holder = HolderType::Manual) {
  SimOptions o;
  o.timeScale = 0.1;  // a Normal measurement at high speed takes 1 s
  o.holderType = holder;
  return o;
}

// The link wired as the program wires it, on the simulator and the virtual clock.
struct Bench {
  // The log sink is in place before the port opens, but with no triggers registered yet it does
  // nothing then. Opening comes last because it needs the ports and the waiter handed over above
  // it.
  explicit Bench(SimOptions options = quickSim()) : model(options) {
    link.useWaits(std::make_unique<ConsoleLinkWaits>(console));
    link.useEvents(std::make_unique<CornerLinkEvents>(console));
    link.useConfig(config);
    link.usePorts(ports);
    link.useWaiter(waiter);
    model.setLogSink([this](const SimLogEntry& e) {
      for (Trigger& t : triggers) {
        // rfind with position 0 can match only at the start, so this is a prefix test. An empty
        // prefix would match every entry of the kind.
        if (!t.done && e.kind == t.kind && e.text.rfind(t.prefix, 0) == 0) {
          // Marked before the action runs, so that an entry logged by the action itself cannot
          // start it again. An action must not register another trigger: push_back could move the
          // vector this loop is walking.
          t.done = true;
          t.action();
        }
      }
    });
    // A gtest ASSERT cannot be used in a constructor, so a port that fails to open is recorded and
    // the test carries on.
    EXPECT_TRUE(openPort(link, 1));
  }
  const DeviceReply& exchange(int code, int repetition = 0) {
    sendCommand(link, code);
    return awaitReply(link, repetition);
  }
  // Runs `action` once, when the instrument first logs an entry of `kind` starting so.
  void onInstrument(SimLogEntry::Kind kind, std::string prefix, std::function<void()> action) {
    triggers.push_back({kind, std::move(prefix), std::move(action)});
  }
  // The simulated measurement lines begin with "GR". The action therefore runs when the model logs
  // such a line as sent, before the link has taken the whole of it.
  void onMeasurementSent(std::function<void()> action) {
    onInstrument(SimLogEntry::Kind::Sent, "GR", std::move(action));
  }
  const ScreenModel& screen() const { return console.screen(); }
  // Needs at least one reply sent by the model; back() on an empty list is undefined.
  std::string lastLine() const { return model.repliesSent().back(); }

  struct Trigger {
    SimLogEntry::Kind kind;
    std::string prefix;
    std::function<void()> action;
    bool done = false;
  };
  // The order of these members matters: each is built from those above it, as the console is from
  // terminal, clock and waiter. The link stands below all it refers to and so is destroyed before
  // them.
  VirtualClock clock;
  FilmingTerminal terminal{clock};
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};
  // The time-out test changes the speed here after the constructor has handed the object to the
  // link, so it relies on the link seeing later changes.
  InstrumentConfig config;
  InstrumentModel model;
  SimPortProvider ports{model, clock};
  InstrumentLink link;
  std::vector<Trigger> triggers;
};

// Each limit is checked twice: as computed by replyTimeout, and as lived through by a wait whose
// reply never comes. In the table only 'g' is given with differing speeds and measuring times,
// from 20.06 to 70 s.
TEST(InstrumentLink, EveryTimeOutEndsJustAfterItsLength) {
  struct Row {
    int code;
    RotationSpeed speed;
    MeasuringTime time;
    double seconds;
  };
  const RotationSpeed high = RotationSpeed::High, low = RotationSpeed::Low;
  const MeasuringTime normal = MeasuringTime::Normal;
  const Row rows[] = {
      {'g', high, normal, 25.11},
      {'g', high, MeasuringTime::Short, 20.06},
      {'g', high, MeasuringTime::Long, 35.23},
      {'g', low, normal, 42.5},
      {'g', low, MeasuringTime::Short, 28.75},
      {'g', low, MeasuringTime::Long, 70},
      {'i', high, normal, 60},
      {'y', high, normal, 25},
      {'o', high, normal, 10},
      {'t', high, normal, 10},
      {'r', high, normal, 7},
      {'w', high, normal, 7},
      {'a', low, normal, 3},
      {'h', high, normal, 3},
      {'l', high, normal, 3},
      {'@', high, normal, 3},
      {'?', high, normal, 3},
      {16, high, normal, 3},
      {24, high, normal, 3},
      {25, high, normal, 3},
      {26, high, normal, 3},
      {27, high, normal, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("command " + std::to_string(row.code) + " speed " +
                 std::to_string(static_cast<int>(row.speed)));
    const double limit = replyTimeout(row.code, revolutionCount(row.time), row.speed);
    EXPECT_NEAR(limit, row.seconds, 0.005);

    Bench b;
    b.config.rotationSpeed = static_cast<float>(row.speed);
    b.link.setRevolutions(revolutionCount(row.time));
    b.model.injectFault(Fault::NoReply);
    const double start = b.clock.now();
    const DeviceReply& r = b.exchange(row.code);

    EXPECT_TRUE(r.noReply);
    EXPECT_EQ(r.text, kNoMessage);
    // The notice's first frame marks the moment the wait gave up. The clock after the exchange
    // would be too late, as the tone follows the notice.
    const FilmingTerminal::Frame* shown = b.terminal.first([](const ScreenModel& s) {
      return textAt(s, 1, 52, 28) == kNoMessage && colourRun(s, 1, 52, 28, kLightRed);
    });
    ASSERT_NE(shown, nullptr);
    // Strictly later than the limit, and by 20 ms at most: for a limit of 3 s the notice must
    // appear after 3 s and no later than 3.02 s.
    EXPECT_GT(shown->time - start, limit);
    EXPECT_LE(shown->time - start, limit + 0.02);
    EXPECT_EQ(b.terminal.bells(), 1);  // the 1000 Hz tone
    // The exchange returns only when the tone has ended, 5 / 18.2 or about 0.275 s after the
    // notice.
    EXPECT_NEAR(b.clock.now() - shown->time, 5 / 18.2, 0.01);
    EXPECT_EQ(b.console.colour(), kNormal);
  }
}

TEST(InstrumentLink, MeasurementReplyIsEchoedThenShownAndParsed) {
  Bench b;
  const DeviceReply& r = b.exchange('g');
  const std::string line = b.lastLine();
  ASSERT_EQ(line.size(), 26u);

  // The first byte lands on the dots; later bytes follow in green.
  EXPECT_NE(b.terminal.first([&](const ScreenModel& s) {
    // Two blanks, one byte and 25 dots fill the 28 columns, so the first byte stands in column 54
    // and the dots run from 55 to 79.
    return textAt(s, 1, 52, 28) == "  " + line.substr(0, 1) + std::string(25, '.') &&
           s.at(1, 54).colour == kLightGreen && colourRun(s, 1, 55, 25, kNormal);
  }),
            nullptr);
  // With ten bytes in, columns 54 to 63 are green and column 64 must still hold a dot. This proves
  // that the echo grows with the bytes and is not painted at the end.
  EXPECT_NE(b.terminal.first([&](const ScreenModel& s) {
    return textAt(s, 1, 54, 10) == line.substr(0, 10) && colourRun(s, 1, 54, 10, kLightGreen) &&
           s.at(1, 64).ch == '.';
  }),
            nullptr);

  EXPECT_EQ(textAt(b.screen(), 1, 52, 28), "  " + line);
  EXPECT_TRUE(colourRun(b.screen(), 1, 54, 26, kLightGreen));
  EXPECT_EQ(textAt(b.screen(), 23, 52, 28), std::string(28, ' '));

  ReplyFields f = parseReply(line);
  EXPECT_EQ(r.text, line);
  EXPECT_FALSE(r.noReply || r.failed || r.noData);
  EXPECT_TRUE(r.seriesEnd);
  EXPECT_EQ(r.range, f.range);
  EXPECT_FLOAT_EQ(r.r1, f.r1);
  EXPECT_FLOAT_EQ(r.r2, f.r2);
  EXPECT_EQ(b.terminal.bells(), 0);
  EXPECT_FALSE(b.console.isArmed(kEscapeEntry));
}

TEST(InstrumentLink, EscapeIsTrappedOnlyDuringMeasurementWaits) {
  for (int code : {'g', 'a'}) {
    SCOPED_TRACE(code);
    Bench b;
    int handled = 0;
    // The measuring routine's handler: stop the instrument, then end the interrupted wait.
    b.link.onEscape([&] {
      // The nested wait takes the reply to code 27 before abortWait ends the outer one. That is
      // why the outer exchange returns with noReply set and yet carries the text "Stopped".
      ++handled;
      sendCommand(b.link, 27);
      awaitReply(b.link);
      abortWait(b.link);
    });
    // The key is queued before the command goes out, so it is already there when the wait begins.
    // With 'a' the wait does not arm Escape, and the same key must leave handler and reply
    // untouched.
    b.terminal.press(Key{kKeyEscape});
    const DeviceReply& r = b.exchange(code);
    EXPECT_FALSE(b.console.isArmed(kEscapeEntry));
    if (code == 'g') {
      EXPECT_EQ(handled, 1);
      EXPECT_TRUE(r.noReply);
      EXPECT_EQ(r.text, "Stopped");  // the nested exchange's reply stands
      EXPECT_FALSE(b.terminal.shows("No message"));
      EXPECT_EQ(b.model.receivedBytes(), "g\x1b");
    } else {
      EXPECT_EQ(handled, 0);
      EXPECT_FALSE(r.noReply);
      EXPECT_EQ(r.text, "TK-4 ready");
    }
  }
}

// Four noise bytes and the 26 of the line make 30. Keeping 27 drops three and leaves one noise
// byte in front, so the red echo starts at column 53 instead of 54. The reply's text must still be
// the 26 bytes alone.
TEST(InstrumentLink, LongMeasurementLineKeepsItsLast27Bytes) {
  Bench b;
  sendCommand(b.link, 'g');
  b.model.injectFault(Fault::LineNoise, 4);  // four bytes ahead of the reply: 30 + CR
  const DeviceReply& r = awaitReply(b.link);
  const std::string line = b.lastLine();

  EXPECT_NE(
      b.terminal.first([](const ScreenModel& s) { return colourRun(s, 1, 53, 27, kLightRed); }),
      nullptr);
  EXPECT_EQ(r.text, line);
  EXPECT_EQ(r.text.size(), 26u);
  EXPECT_FALSE(r.noData);
}

// A USB adapter hands a reply over in one block: the bytes are still taken one by one, so
// echo, cut and result are those of the same reply arriving at line speed.
TEST(InstrumentLink, ReplyInOneBlockIsTakenAsIfByteByByte) {
  struct Row {
    const char* what;
    std::function<void(Bench&)> send;
  };
  const Row rows[] = {
      {"measurement", [](Bench& b) { sendCommand(b.link, 'g'); }},
      {"failed measurement",
       [](Bench& b) {
         b.model.injectFault(Fault::FailedReply);
         sendCommand(b.link, 'g');
       }},
      {"measurement line of 37 bytes, cut to 27",
       [](Bench& b) {
         // The fault has to precede 'a' to hit its reply. The 10 characters of "TK-4 ready", the
         // 26 of the line and the final CR make the 37 bytes.
         b.model.injectFault(Fault::NoCarriageReturn);
         sendByte(b.link, 'a');  // "TK-4 ready" without its CR runs into the reply
         sendCommand(b.link, 'g');
       }},
      {"other reply behind noise",
       [](Bench& b) {
         sendCommand(b.link, 'a');
         b.model.injectFault(Fault::LineNoise, 100);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bench paced;
    SimOptions options = quickSim();
    options.blockReplies = true;
    Bench block(options);
    std::size_t framesBefore = 0;
    // The block bench must come second: framesBefore is overwritten on each pass, and the frame
    // check below uses it as an index into the block bench's frames.
    for (Bench* b : {&paced, &block}) {
      // Rendering beforehand guarantees a stored frame, so framesBefore - 1 is a valid index to
      // the corner as it was before the exchange. The render after the wait films what was painted
      // last.
      b->console.render();
      framesBefore = b->terminal.frames.size();
      row.send(*b);
      awaitReply(b->link);
      b->console.render();
    }
    const DeviceReply& p = paced.link.lastReply();
    const DeviceReply& k = block.link.lastReply();
    EXPECT_EQ(k.text, p.text);
    EXPECT_EQ(k.failed, p.failed);
    EXPECT_EQ(k.noData, p.noData);
    EXPECT_EQ(k.noReply, p.noReply);
    EXPECT_EQ(k.range, p.range);
    EXPECT_EQ(k.r1, p.r1);
    EXPECT_EQ(k.r2, p.r2);
    EXPECT_TRUE(block.screen().cells == paced.screen().cells) << block.screen().dump();

    if (std::string(row.what) == "measurement") {
      // The block is drawn once: no frame shows the dots or a part of the reply.
      int cornerChanges = 0;
      // The count starts from the corner before the exchange. One change means it went straight to
      // the finished line; dots or a partial echo in between would make it two or more.
      std::string corner = textAt(block.terminal.frames[framesBefore - 1].screen, 1, 52, 28);
      for (std::size_t i = framesBefore; i < block.terminal.frames.size(); ++i) {
        std::string now = textAt(block.terminal.frames[i].screen, 1, 52, 28);
        if (now != corner) ++cornerChanges;
        corner = now;
      }
      EXPECT_EQ(cornerChanges, 1);
      EXPECT_EQ(corner, "  " + block.lastLine());
    }
  }
}

// Bytes read past a reply's CR belong to the next wait; a flush drops them.
TEST(InstrumentLink, BytesAfterTheCarriageReturnWaitForTheNextReply) {
  SimOptions options;
  options.timeScale = 0;  // both replies are on the line at once
  Bench b(options);
  sendCommand(b.link, 'a');
  sendCommand(b.link, '@');
  // Nothing is sent between these two waits. The first stops at its CR, and the second must find
  // its reply among the bytes that are left.
  EXPECT_EQ(awaitReply(b.link).text, "TK-4 ready");
  EXPECT_EQ(awaitReply(b.link).text, "Repeat mode");

  sendCommand(b.link, 'a');
  sendCommand(b.link, '@');
  EXPECT_EQ(awaitReply(b.link).text, "TK-4 ready");
  flushInput(b.link);
  EXPECT_TRUE(awaitReply(b.link).noReply);
}

// The 100 noise bytes and 10 characters of the reply make 110, of which the last 28 stay: 18 of
// noise, then "TK-4 ready" from index 18.
TEST(InstrumentLink, LongOtherReplyShowsItsLast28Characters) {
  Bench b;
  sendCommand(b.link, 'a');
  b.model.injectFault(Fault::LineNoise, 100);  // all before the reply
  const DeviceReply& r = awaitReply(b.link);
  ASSERT_EQ(r.text.size(), 28u);
  EXPECT_EQ(r.text.substr(18), "TK-4 ready");
  EXPECT_EQ(textAt(b.screen(), 1, 52, 28), r.text);
}

TEST(InstrumentLink, InstrumentErrorFailsWithoutFormatWarning) {
  Bench b;
  // Copied by value on purpose. Were both results references to the link's one reply, the
  // comparisons at the end would test an object against itself and could not fail.
  const DeviceReply good = b.exchange('g');
  b.model.injectFault(Fault::InstrumentError);
  const DeviceReply& r = b.exchange('g');
  EXPECT_EQ(r.text.substr(4, 2), "#E");
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(r.noData);
  EXPECT_FALSE(r.noReply);
  EXPECT_FALSE(b.terminal.shows("Illegal message format"));
  EXPECT_EQ(b.terminal.bells(), 0);
  // No components in the line: the previous ones stay.
  EXPECT_EQ(r.range, good.range);
  EXPECT_EQ(r.r1, good.r1);
  EXPECT_EQ(r.r2, good.r2);
}

// In the table the warning needs Fault::NotG and a repetition below 2. The tone and its pause come
// only when a warning meets a line that still yielded data, so a malformed line with a warning
// stays silent.
TEST(InstrumentLink, ReplyOutOfFormWarnsUntilTheSecondRepetition) {
  struct Row {
    std::vector<Fault> faults;
    int repetition;
    bool warning, noData, tone;
  };
  const Row rows[] = {
      {{Fault::NotG}, 0, true, false, true},
      {{Fault::NotG}, 1, true, false, true},
      {{Fault::NotG}, 2, false, false, false},
      {{Fault::MalformedLine}, 0, false, true, false},
      {{Fault::MalformedLine, Fault::NotG}, 0, true, true, false},
      {{Fault::MalformedLine, Fault::NotG}, 2, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("faults " + std::to_string(row.faults.size()) + " repetition " +
                 std::to_string(row.repetition));
    Bench b;
    for (Fault f : row.faults) b.model.injectFault(f);
    const double start = b.clock.now();
    const DeviceReply& r = b.exchange('g', row.repetition);
    const double elapsed = b.clock.now() - start;

    EXPECT_EQ(r.noData, row.noData);
    EXPECT_FALSE(r.noReply);
    EXPECT_EQ(textAt(b.screen(), 2, 52, 28) == kIllegalFormat, row.warning);
    if (row.warning) {
      EXPECT_TRUE(colourRun(b.screen(), 2, 52, 28, kLightRed));
    }
    // After a warning the operator may still stop with Esc.
    EXPECT_EQ(b.console.isArmed(kEscapeEntry), row.warning);
    EXPECT_EQ(b.terminal.bells(), row.tone ? 1 : 0);
    // The measurement itself takes about 1 s on this bench, so passing 5 s can only come from the
    // pause.
    EXPECT_EQ(elapsed > 5, row.tone);  // the 5 s pause comes with the tone
    if (!row.noData) {
      ReplyFields f = parseReply(b.lastLine());
      EXPECT_FLOAT_EQ(r.r1, f.r1);
      EXPECT_FLOAT_EQ(r.r2, f.r2);
    }
  }
}

// 'x' goes out through sendByte, which must leave the last command at 'g'. The wait then lasts the
// measurement's 25.11 s and not a shorter limit; with the tone it ends near 25.39 s.
TEST(InstrumentLink, EndingRepeatModeKeepsTheMeasurementTimeOut) {
  Bench b;
  sendCommand(b.link, 'g');
  b.model.injectFault(Fault::NoReply);
  sendByte(b.link, 'x');
  const double start = b.clock.now();
  const DeviceReply& r = awaitReply(b.link);
  EXPECT_EQ(b.link.lastCommand(), 'g');
  EXPECT_TRUE(r.noReply);
  EXPECT_NEAR(b.clock.now() - start, 25.11 + 0.01 + 5 / 18.2, 0.02);
}

// The characters of the reply do arrive, but without a CR they make no line: the wait runs past
// its 3 s and the notice, not the partial text, becomes the reply.
TEST(InstrumentLink, BytesWithoutCarriageReturnEndByTimeOut) {
  Bench b;
  const DeviceReply good = b.exchange('g');
  b.model.injectFault(Fault::NoCarriageReturn);
  const double start = b.clock.now();
  const DeviceReply& r = b.exchange('a');
  EXPECT_TRUE(r.noReply);
  EXPECT_EQ(r.text, kNoMessage);
  EXPECT_EQ(b.lastLine(), "TK-4 ready");  // it was sent, only never ended
  EXPECT_GT(b.clock.now() - start, 3);
  // Without a line the components of the last measurement stay.
  EXPECT_EQ(r.range, good.range);
  EXPECT_EQ(r.r1, good.r1);
  EXPECT_EQ(r.r2, good.r2);
}

TEST(InstrumentLink, OkIsShownOnTheSecondRowThenPauses) {
  Bench b(quickSim(HolderType::Auto));
  const DeviceReply& r = b.exchange('r');
  EXPECT_EQ(r.text, "Ok");
  EXPECT_TRUE(r.noData);
  // "Ok" is set flush right: 26 blanks from column 52 put it in columns 78 and 79.
  EXPECT_EQ(textAt(b.screen(), 2, 52, 28), std::string(26, ' ') + "Ok");
  EXPECT_TRUE(colourRun(b.screen(), 2, 78, 2, kLightGreen));
  EXPECT_FALSE(b.terminal.shows("Illegal"));
  const FilmingTerminal::Frame* shown =
      b.terminal.first([](const ScreenModel& s) { return textAt(s, 2, 78, 2) == "Ok"; });
  ASSERT_NE(shown, nullptr);
  // Measured from the first frame that shows "Ok", so this is the pause alone, without the time
  // the instrument took to answer.
  EXPECT_GT(b.clock.now() - shown->time, 0.7);
  EXPECT_LT(b.clock.now() - shown->time, 0.75);
}

// The line is lost while the measurement reply is on its way. The link itself must then send '?',
// which shows both in the received bytes and as the last command, and call the end-of-repetition
// handler just once.
TEST(InstrumentLink, HangUpDuringMeasurementAsksForTheResultAgain) {
  Bench b;
  int repetitionsEnded = 0;
  b.link.onEndRepetition([&] { ++repetitionsEnded; });
  b.onMeasurementSent([&] { b.model.injectFault(Fault::HangUp); });
  const double start = b.clock.now();
  const DeviceReply& r = b.exchange('g');

  EXPECT_EQ(b.model.receivedBytes(), "g?");
  EXPECT_EQ(b.link.lastCommand(), '?');
  EXPECT_EQ(repetitionsEnded, 1);
  EXPECT_FALSE(r.noReply);
  EXPECT_EQ(r.text, b.lastLine());
  EXPECT_EQ(r.text[0], 'G');
  EXPECT_GT(b.clock.now() - start, 1.5);
  EXPECT_TRUE(b.link.portOpen());
}

TEST(InstrumentLink, SecondReadErrorInOneWaitEndsItAsATimeOut) {
  Bench b;
  b.onMeasurementSent([&] { b.model.injectFault(Fault::HangUp); });
  // The second fault waits for the model to log the '?' it received, so it strikes the repeated
  // request within the same wait. The link must not ask a third time: the received bytes stay
  // "g?".
  b.onInstrument(SimLogEntry::Kind::Received, "'?'", [&] { b.model.injectFault(Fault::HangUp); });
  const DeviceReply& r = b.exchange('g');
  EXPECT_TRUE(r.noReply);
  EXPECT_EQ(r.text, kNoMessage);
  EXPECT_EQ(b.model.receivedBytes(), "g?");
  EXPECT_EQ(b.terminal.bells(), 1);
  // The next command opens the line afresh and is answered.
  EXPECT_EQ(b.exchange('a').text, "TK-4 ready");
}

// With the device gone no '?' can follow, and the port must be left closed. The later commands
// show that each exchange tries the line again, failing quickly while the device is away and
// succeeding after restore().
TEST(InstrumentLink, VanishedDeviceEndsTheWaitAndIsReopenedWhenBack) {
  Bench b;
  b.onMeasurementSent([&] { b.model.injectFault(Fault::Vanish); });
  double start = b.clock.now();
  const DeviceReply& lost = b.exchange('g');
  EXPECT_TRUE(lost.noReply);
  EXPECT_EQ(lost.text, kNoMessage);
  EXPECT_LT(b.clock.now() - start, 1 + 1.5 + 0.5);  // measurement, pause, tone
  EXPECT_EQ(b.terminal.bells(), 1);
  EXPECT_FALSE(b.link.portOpen());

  // Still gone: the command cannot be written and the exchange ends at once.
  start = b.clock.now();
  EXPECT_TRUE(b.exchange('a').noReply);
  // Far below the 3 s limit of 'a', which shows that a failed write ends the exchange without
  // waiting for a reply. The bell count includes the tone of the first exchange.
  EXPECT_LT(b.clock.now() - start, 0.5);
  EXPECT_EQ(b.terminal.bells(), 2);

  b.model.restore();
  const DeviceReply& back = b.exchange('a');
  EXPECT_FALSE(back.noReply);
  EXPECT_EQ(back.text, "TK-4 ready");
  // Just one 'a' arrived: the one sent while the device was gone is neither received nor sent
  // again later.
  EXPECT_EQ(b.model.receivedBytes(), "ga");
}

TEST(InstrumentLink, FlushWaitsForAQuietLineButNotForEver) {
  struct Row {
    const char* what;
    double timeScale;
    std::function<void(Bench&)> setUp;
    double expected;  // seconds until the flush may end
  };
  const Row rows[] = {
      {"quiet line", 0.1, [](Bench&) {}, 0.1},
      {"reply still arriving", 0.1,
       [](Bench& b) {
         b.model.injectFault(Fault::SlowBytes, 20);
         sendByte(b.link, 'a');  // "TK-4 ready" and CR from 0.01 s, a byte every 20 ms
       },
       0.01 + 10 * 0.02 + 0.1},
      // Noise at the full line rate for ten seconds.
      {"endless noise", 1.0, [](Bench& b) { b.model.injectFault(Fault::LineNoise, 20000); }, 2.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SimOptions options;
    options.timeScale = row.timeScale;
    Bench b(options);
    row.setUp(b);
    const double start = b.clock.now();
    flushInput(b.link);
    const double elapsed = b.clock.now() - start;
    // The quiet time itself, with no clock tick on top.
    EXPECT_GE(elapsed, row.expected - 1e-9);
    EXPECT_LT(elapsed, row.expected + 0.001);
  }
}

}  // namespace
}  // namespace tarvo
