/*
 * Runs measuring-time requests against a simulated instrument on a virtual clock and checks the
 * time and the revolution count they leave on the link. Each case builds a fresh bench, so no
 * state carries over from one rule to the next.
 */
#include "link/measuring_time.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"
#include "tests/virtual_link_waits.h"

namespace tarvo {
namespace {

struct TimeBench {
  TimeBench() : model(quick()) {
    link.useWaits(std::make_unique<VirtualWaits>(clock, waiter));
    link.useConfig(config);
    link.usePorts(ports);
    link.useWaiter(waiter);
    EXPECT_TRUE(openPort(link, 1));
  }
  static SimOptions quick() {
    SimOptions o;
    o.timeScale = 0.1;
    return o;
  }
  // The waiter is built from the clock and terminal, and the ports from the model and clock, so
  // those stand first. The link stands last and is therefore destroyed before the things it was
  // given.
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  InstrumentConfig config;
  InstrumentModel model;
  SimPortProvider ports{model, clock};
  InstrumentLink link;
};

TEST(MeasuringTime, AConfirmedTimeIsTakenAndAnUnansweredOneKeepsWhatTheRuleSays) {
  struct Case {
    RevolutionsTaken rule;
    bool answered;
    MeasuringTime time;
    int revolutions;
  };
  const Case cases[] = {
      {RevolutionsTaken::OnConfirmation, true, MeasuringTime::Long, 1760},
      {RevolutionsTaken::OnAnyReply, true, MeasuringTime::Long, 1760},
      {RevolutionsTaken::Always, true, MeasuringTime::Long, 1760},
      {RevolutionsTaken::OnConfirmation, false, MeasuringTime::Short, 440},
      {RevolutionsTaken::OnAnyReply, false, MeasuringTime::Short, 440},
      {RevolutionsTaken::Always, false, MeasuringTime::Short, 1760},
  };
  for (const Case& c : cases) {
    // Numbers the cases 0 to 5 in a failure message: OnAnyReply with an answer gives 1 * 2 + 1 =
    // 3.
    SCOPED_TRACE(static_cast<int>(c.rule) * 2 + c.answered);
    TimeBench b;
    // A confirmed Short comes first, so that an unanswered request for Long has a known state to
    // keep: Short, with 440 revolutions against Long's 1760.
    ASSERT_EQ(requestMeasuringTime(b.link, MeasuringTime::Short, RevolutionsTaken::OnConfirmation)
                  .text.substr(0, 5),
              "Short");
    ASSERT_EQ(b.link.measuringTime(), MeasuringTime::Short);
    if (!c.answered) b.model.injectFault(Fault::NoReply);
    const DeviceReply& r = requestMeasuringTime(b.link, MeasuringTime::Long, c.rule);
    EXPECT_EQ(r.noReply, !c.answered);
    EXPECT_EQ(b.link.measuringTime(), c.time);
    EXPECT_EQ(b.link.revolutions(), c.revolutions);
  }
}

TEST(MeasuringTime, ANewRunKnowsNoTimeAndCountsANormalOne) {
  TimeBench b;
  requestMeasuringTime(b.link, MeasuringTime::Long, RevolutionsTaken::Always);
  // Forgetting drops the time alone: Long's 1760 revolutions stay until the reset puts back 880.
  forgetMeasuringTime(b.link);
  EXPECT_EQ(b.link.measuringTime(), MeasuringTime::Unset);
  EXPECT_EQ(b.link.revolutions(), 1760);
  resetMeasuringTime(b.link);
  EXPECT_EQ(b.link.measuringTime(), MeasuringTime::Unset);
  EXPECT_EQ(b.link.revolutions(), 880);
}

}  // namespace
}  // namespace tarvo
