/*
 * Tests the quality lines from both ends: once through a journal on disk and the journal command's
 * printed output, once by calling the function directly with nothing to show.
 */
#include "cli/journal_quality.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/journal_command.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

// A specimen whose third position was measured twice, the first try rejected, and a weak
// result: both tries and the ratio below its readings.
TEST(JournalQuality, SpecimenShowsBothTriesAndTheWeakRatio) {
  TempDir dir("journal-quality");
  {
    // The block ends the journal and its clock before the command reads the same folder.
    VirtualClock clock;
    clock.setUtc(1798174512.345);
    JournalOpen r = Journal::open(journalPathIn(dir.path().string()), clock);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    Journal& j = *r.journal;
    ASSERT_TRUE(j.startRun({"t", dir.path().string(), true, {}}));
    SpecimenStart s;
    s.name = "SA01A";
    s.positions = 3;
    RowId sp = 0, first = 0;
    ASSERT_TRUE(j.startSpecimen(s, sp));
    ASSERT_TRUE(j.addPositionTry({sp, 0, 3, 1, 1.5, 1.5, -3, {}, TryVerdict::Used, ""}, &first));
    // The rejection comes 12 s later, yet the line expected below still carries the time at which
    // the try was added.
    clock.advance(12);
    ASSERT_TRUE(
        j.rejectPositionTry(first, "position departs 5.9 deg from the mean (limit 5.0)", 5.92));
    ASSERT_TRUE(j.addPositionTry({sp, 0, 3, 2, 0.0, 0.0, -3, 0.0, TryVerdict::Used, ""}));
    ASSERT_TRUE(j.addSpecimenCheck({sp, 0, 4.0, 250.0, true, ""}));
  }
  std::ostringstream out, err;
  ASSERT_EQ(runJournalCommand({"--specimen", "sa01a"}, dir.path().string(), out, err), 0)
      << err.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("    2026-12-25T04:55:12.345Z try pos 3 #1 rejected 5.9 deg: position "
                      "departs 5.9 deg from the mean (limit 5.0)\n"),
            std::string::npos)
      << text;
  // A departure of 0.0 is printed too: what counts is that a value is there, not its size.
  EXPECT_NE(text.find("try pos 3 #2 used 0.0 deg\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    weak: 4 x the holder, 250 x the noise\n"), std::string::npos) << text;
}

TEST(JournalQuality, NoChecksNoLines) {
  EXPECT_TRUE(qualityLines({}, std::nullopt).empty());
  // A check that is present but has neither ratio still gives one line, unlike no check at all.
  EXPECT_EQ(qualityLines({}, SpecimenCheck{}),
            std::vector<std::string>{"    ratio: no holder or noise to compare with"});
}

}  // namespace
}  // namespace tarvo
