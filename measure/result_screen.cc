#include "measure/result_screen.h"

#include <cmath>

#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "dialogue/sample_entry.h"
#include "measure/measuring_routine.h"
#include "reduce/orientation.h"

namespace tarvo {

namespace {}  // namespace

ResultContext resultContext(const RunState& st) {
  ResultContext ctx;
  ctx.holder = holderTypeOf(st.config);
  ctx.shape = specimenShapeOf(st.config);
  ctx.oriented = isOriented(st);
  ctx.mode = st.tectonic;
  ctx.positionLines = st.positionCount;
  ctx.speedTag = st.speedLetter;
  ctx.timeTag = measuringTimeTag(st.link.measuringTime);
  ctx.date = st.clock ? st.clock->today() : st.console->clock().today();
  ctx.params = st.config.orientationParams;
  return ctx;
}

int resultBaseRow(const RunState& st) {
  if (holderTypeOf(st.config) != HolderType::Manual) return 6;
  return st.positionCount == 6 && isOriented(st) ? 3 : 4;
}

int columnHeaderRow(const RunState& st) {
  ResultContext ctx = resultContext(st);
  int row = resultBaseRow(st) + 2;
  if (ctx.oriented) row += showsTectonicAngles(ctx) ? 3 : 2;
  return row;
}

void drawResultHeader(RunState& st) {
  Console& c = *st.console;
  ResultContext ctx = resultContext(st);
  drawRoutineHeader(st);
  c.setColour(kNormal);
  c.moveCursor(resultBaseRow(st), 1);
  c.print(st.specimen.name + " / " + st.specimen.demagNote);
  c.tabTo(34);
  c.printLine(dateText(ctx.date));
  c.printLine(separatorLine());
  if (ctx.oriented) {
    c.printLine(specimenAnglesLine(st.specimen));
    if (showsTectonicAngles(ctx)) c.printLine(tectonicAnglesLine(st.specimen));
    c.printLine(separatorLine());
  }
  c.printLine(columnHeaderLine());
  c.printLine(separatorLine());
}

void drawPositionLines(RunState& st) {
  Console& c = *st.console;
  if (holderTypeOf(st.config) == HolderType::Manual && holdsData(st.readings, 5) &&
      st.positionCount != 6) {
    // Six lines do not fit below the header where it stands: it moves up a row.
    // Only the first time, so repetition lines beside the area are not wiped on every reading.
    extendToSixPositions(st);
    c.clearScreenArea();
    drawResultHeader(st);
  }
  showReply(c, st.link.lastReply.text);
  c.setColour(kNormal);
  ResultContext ctx = resultContext(st);
  int h = columnHeaderRow(st);
  c.moveCursor(h, 1);
  c.print(exponentTag(st.readings.E, ctx));
  int lines = positionLineCount(ctx, st.readings);
  for (int r = h + 2; r <= h + 1 + lines; ++r) {
    c.moveCursor(r, 1);
    c.print(std::string(43, ' '));
  }
  for (const PositionLine& p : screenPositionLines(ctx, st.readings)) {
    c.moveCursor(h + 1 + p.k, 1);
    c.print(positionLineText(p));
  }
}

void drawResultBlock(RunState& st) {
  Console& c = *st.console;
  const PositionReadings& r = st.readings;
  int p = 6;
  if (r.a(5) == kEmptySlot) {
    p = 4;
  } else if (r.a(7) == kEmptySlot) {
    p = 5;
  } else if (holdsData(r, 5)) {
    p = 8;
  }
  c.setColour(kNormal);
  c.moveCursor(columnHeaderRow(st) + p, 1);
  c.printLine(separatorLine());
  c.printLine(meanLineScreen(st.result));
  c.printLine(modulusLine(st.result, r.E));
  ResultContext ctx = resultContext(st);
  st.directions = computeDirections(st.result.X, st.result.Y, st.result.Z, st.orientation,
                                    st.specimen, st.tectonic, ctx.oriented);
  c.printLine(separatorLine());
  for (const std::string& line : directionLinesScreen(ctx, st.specimen, st.directions))
    c.printLine(line);
}

void printRepetitionLine(RunState& st, int count, int k, float c1, float c2, int range) {
  Console& c = *st.console;
  int row = count + (holderTypeOf(st.config) == HolderType::Manual ? 3 : 5);
  float scale = std::pow(10.0f, static_cast<float>(4 - range));
  c.moveCursor(row, 56);
  c.printUsing("##. P# +##.## +##.## E+#", {double(count), double(k), double(c1 * scale),
                                            double(c2 * scale), double(range - 4)});
}

void showStoreOutcome(RunState& st, const StoreOutcome& outcome) {
  Console& c = *st.console;
  if (!outcome.stored) return;
  if (outcome.redrawHeader) {
    c.clearScreenArea();
    drawResultHeader(st);
  }
  drawPositionLines(st);
  if (outcome.withdrawSave) {
    withdrawKey(c, 8);
  }
  if (st.result.complete) {
    markResultComplete(st);
    drawResultBlock(st);
    journalResult(st);
  } else {
    withdrawResultComplete(st);
  }
}

}  // namespace tarvo
