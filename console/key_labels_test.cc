/*
 * Offers and withdraws function key 4 on a Console driven by a scripted terminal and a virtual
 * clock.
 */
#include "console/key_labels.h"

#include <gtest/gtest.h>

#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"

namespace tarvo {
namespace {

TEST(KeyLabels, AnOfferedKeyTrapsAndAWithdrawnOneIsBlankAndTypedThrough) {
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  Console console{terminal, clock, waiter};
  int runs = 0;
  console.setKeyHandler(4, [&] { ++runs; });

  offerKey(console, 4, " Save ");
  EXPECT_EQ(console.keyLabel(4), " Save ");
  terminal.press(functionKey(4));
  console.step(clock.now() + 0.05);
  // Read after step(), which gives the console its chance to take the press and run the handler.
  EXPECT_EQ(runs, 1);

  withdrawKey(console, 4);
  EXPECT_EQ(console.keyLabel(4), std::string(6, ' '));
  EXPECT_FALSE(console.isArmed(4));
  terminal.press(functionKey(4));
  EXPECT_EQ(console.readKey().size(), 2u);  // a keystroke now, not a trap
  EXPECT_EQ(runs, 1);

  // An explicit width replaces the default six blanks.
  withdrawKey(console, 4, 5);
  EXPECT_EQ(console.keyLabel(4), std::string(5, ' '));
}

}  // namespace
}  // namespace tarvo
