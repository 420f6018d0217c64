#include "measure/result_screen.h"

#include <cmath>

#include "console/screen_regions.h"
#include "dialogue/journal_events.h"
#include "dialogue/sample_entry.h"
#include "measure/measuring_routine.h"
#include "reduce/orientation.h"

namespace tarvo {

namespace {

const std::string kSixBlanks(6, ' ');

void showReplyStatus(const Wiring& wiring, const InstrumentLink& link) {
  Console& c = *wiring.console();
  std::string text = link.lastReply.text;
  if (text != "Ok") {
    c.moveCursor(1, kCornerColumn);
    c.print(std::string(kCornerWidth, ' '));
    if (text.size() > kCornerWidth) text = text.substr(text.size() - kCornerWidth);
    c.moveCursor(1, kCornerEnd - static_cast<int>(text.size()));
    c.setColour(kLightGreen);
    c.print(text);
    return;
  }
  c.moveCursor(2, kCornerColumn);
  c.print(std::string(kCornerWidth, ' '));
  c.moveCursor(2, 78);
  c.setColour(kLightGreen);
  c.printLine(text);
  c.setColour(kNormal);
  c.waitSeconds(0.7);
}

}  // namespace

ResultContext resultContext(const Wiring& wiring, const RunSettings& settings,
                            const MeasuredSpecimen& measured, const DataFiles& files,
                            const InstrumentLink& link) {
  ResultContext ctx;
  ctx.holder = holderTypeOf(settings.config());
  ctx.shape = specimenShapeOf(settings.config());
  ctx.oriented = isOriented(files);
  ctx.mode = settings.tectonic();
  ctx.positionLines = measured.positionCount();
  ctx.speedTag = settings.speedLetter();
  ctx.timeTag = measuringTimeTag(link.measuringTime);
  ctx.date = wiring.clock() ? wiring.clock()->today() : wiring.console()->clock().today();
  ctx.params = settings.config().orientationParams;
  return ctx;
}

int resultBaseRow(const RunSettings& settings, const MeasuredSpecimen& measured,
                  const DataFiles& files) {
  if (holderTypeOf(settings.config()) != HolderType::Manual) return 6;
  return measured.positionCount() == 6 && isOriented(files) ? 3 : 4;
}

int columnHeaderRow(const RunState& st) {
  ResultContext ctx =
      resultContext(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  int row = resultBaseRow(st.settings(), st.specimen(), st.files()) + 2;
  if (ctx.oriented) row += showsTectonicAngles(ctx) ? 3 : 2;
  return row;
}

void drawResultHeader(RunState& st) {
  Console& c = *st.wiring().console();
  ResultContext ctx =
      resultContext(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  drawRoutineHeader(st.wiring(), st.settings(), st.specimen(), st.link());
  c.setColour(kNormal);
  c.moveCursor(resultBaseRow(st.settings(), st.specimen(), st.files()), 1);
  c.print(st.specimen().info().name + " / " + st.specimen().info().demagNote);
  c.tabTo(34);
  c.printLine(dateText(ctx.date));
  c.printLine(separatorLine());
  if (ctx.oriented) {
    c.printLine(specimenAnglesLine(st.specimen().info()));
    if (showsTectonicAngles(ctx)) c.printLine(tectonicAnglesLine(st.specimen().info()));
    c.printLine(separatorLine());
  }
  c.printLine(columnHeaderLine());
  c.printLine(separatorLine());
}

void drawPositionLines(RunState& st) {
  Console& c = *st.wiring().console();
  if (holderTypeOf(st.settings().config()) == HolderType::Manual &&
      holdsData(st.specimen().readings(), 5) && st.specimen().positionCount() != 6) {
    // Six lines do not fit below the header where it stands: it moves up a row.
    // Only the first time, so repetition lines beside the area are not wiped on every reading.
    st.specimen().extendToSixPositions();
    c.clearScreenArea();
    drawResultHeader(st);
  }
  showReplyStatus(st.wiring(), st.link());
  c.setColour(kNormal);
  ResultContext ctx =
      resultContext(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  int h = columnHeaderRow(st);
  c.moveCursor(h, 1);
  c.print(exponentTag(st.specimen().readings().E, ctx));
  int lines = positionLineCount(ctx, st.specimen().readings());
  for (int r = h + 2; r <= h + 1 + lines; ++r) {
    c.moveCursor(r, 1);
    c.print(std::string(43, ' '));
  }
  for (const PositionLine& p : screenPositionLines(ctx, st.specimen().readings())) {
    c.moveCursor(h + 1 + p.k, 1);
    c.print(positionLineText(p));
  }
}

void drawResultBlock(RunState& st) {
  Console& c = *st.wiring().console();
  const PositionReadings& r = st.specimen().readings();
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
  c.printLine(meanLineScreen(st.specimen().result()));
  c.printLine(modulusLine(st.specimen().result(), r.E));
  ResultContext ctx =
      resultContext(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  st.specimen().setDirections(computeDirections(
      st.specimen().result().X, st.specimen().result().Y, st.specimen().result().Z,
      st.specimen().orientation(), st.specimen().info(), st.settings().tectonic(), ctx.oriented));
  c.printLine(separatorLine());
  for (const std::string& line :
       directionLinesScreen(ctx, st.specimen().info(), st.specimen().directions()))
    c.printLine(line);
}

void printRepetitionLine(const Wiring& wiring, const RunSettings& settings, int count, int k,
                         float c1, float c2, int range) {
  Console& c = *wiring.console();
  int row = count + (holderTypeOf(settings.config()) == HolderType::Manual ? 3 : 5);
  float scale = std::pow(10.0f, static_cast<float>(4 - range));
  c.moveCursor(row, 56);
  c.printUsing("##. P# +##.## +##.## E+#", {double(count), double(k), double(c1 * scale),
                                            double(c2 * scale), double(range - 4)});
}

void showStoreOutcome(RunState& st, const StoreOutcome& outcome) {
  Console& c = *st.wiring().console();
  if (!outcome.stored) return;
  if (outcome.redrawHeader) {
    c.clearScreenArea();
    drawResultHeader(st);
  }
  drawPositionLines(st);
  if (outcome.withdrawSave) {
    c.setKeyLabel(8, kSixBlanks);
    c.disarmKey(8);
  }
  if (st.specimen().result().complete) {
    st.menu().markResultComplete();
    drawResultBlock(st);
    journalResult(st.wiring(), st.specimen(), st.journaling());
  } else {
    st.menu().withdrawResultComplete();
  }
}

}  // namespace tarvo
