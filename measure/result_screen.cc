/*
 * Draws the result area as readings come in, with rows counted down from resultBaseRow.
 * showStoreOutcome drives it after a reading is stored: drawPositionLines goes first, since it may
 * extend the specimen to six positions and shift the rows, then drawResultBlock once the result is
 * complete. The layout is not remembered but worked out afresh from settings, specimen and files.
 */
#include "measure/result_screen.h"

#include <cmath>

#include "console/instrument_corner.h"
#include "console/key_labels.h"
#include "console/screen_regions.h"
#include "journaling/journal_events.h"
#include "measure/measuring_routine.h"
#include "measure/quality_notes.h"
#include "measure/save_result.h"
#include "reduce/orientation.h"

namespace tarvo {

// An oriented specimen's angle rows push the area down, so only then do six positions start a row
// higher. The answer follows positionCount() and changes as soon as the specimen is extended.
int resultBaseRow(const RunSettings& settings, const MeasuredSpecimen& measured,
                  const DataFiles& files) {
  if (holderTypeOf(settings.config()) != HolderType::Manual) return 6;
  return measured.positionCount() == 6 && files.oriented() ? 3 : 4;
}

int columnHeaderRow(const Wiring& wiring, const RunSettings& settings,
                    const MeasuredSpecimen& measured, const DataFiles& files,
                    const InstrumentLink& link) {
  ResultContext ctx = resultContext(wiring, settings, measured, files, link);
  // The name and its separator make 2 rows, the angles and theirs 2 more, tectonic angles a third.
  // Four oriented positions in the manual holder give 4 + 2 + 2 = row 8.
  int row = resultBaseRow(settings, measured, files) + 2;
  if (ctx.oriented) row += showsTectonicAngles(ctx) ? 3 : 2;
  return row;
}

void drawResultHeader(const Wiring& wiring, const RunSettings& settings,
                      const MeasuredSpecimen& measured, const DataFiles& files,
                      const InstrumentLink& link) {
  Console& c = *wiring.console();
  ResultContext ctx = resultContext(wiring, settings, measured, files, link);
  drawRoutineHeader(wiring, settings, measured, link);
  c.setColour(kNormal);
  c.moveCursor(resultBaseRow(settings, measured, files), 1);
  c.print(measured.info().name + " / " + measured.info().demagNote);
  c.tabTo(34);
  c.printLine(dateText(ctx.date));
  c.printLine(separatorLine());
  // The lines simply follow one another, so one added or dropped here has to be matched in
  // columnHeaderRow.
  if (ctx.oriented) {
    c.printLine(specimenAnglesLine(measured.info()));
    if (showsTectonicAngles(ctx)) c.printLine(tectonicAnglesLine(measured.info()));
    c.printLine(separatorLine());
  }
  c.printLine(columnHeaderLine());
  c.printLine(separatorLine());
}

void drawPositionLines(const Wiring& wiring, const RunSettings& settings,
                       MeasuredSpecimen& measured, const DataFiles& files,
                       const InstrumentLink& link) {
  Console& c = *wiring.console();
  if (holderTypeOf(settings.config()) == HolderType::Manual && holdsData(measured.readings(), 5) &&
      measured.positionCount() != 6) {
    // Six lines do not fit below the header where it stands: it moves up a row.
    // Only the first time, so repetition lines beside the area are not wiped on every reading.
    measured.extendToSixPositions();
    // The count is extended before this redraw because drawResultHeader places its rows by it.
    c.clearScreenArea();
    drawResultHeader(wiring, settings, measured, files, link);
  }
  showReply(c, link.lastReply().text);
  c.setColour(kNormal);
  ResultContext ctx = resultContext(wiring, settings, measured, files, link);
  int h = columnHeaderRow(wiring, settings, measured, files, link);
  c.moveCursor(h, 1);
  c.print(exponentTag(measured.readings().E, ctx));
  int lines = positionLineCount(ctx, measured.readings());
  // Position k stands at row h + 1 + k: with h = 8, four lines take rows 10 to 13. Blanking them
  // first leaves nothing old where a position holds no data, and stopping at column 43 spares the
  // repetition lines.
  for (int r = h + 2; r <= h + 1 + lines; ++r) {
    c.moveCursor(r, 1);
    c.print(std::string(43, ' '));
  }
  for (const PositionLine& p : screenPositionLines(ctx, measured.readings())) {
    c.moveCursor(h + 1 + p.k, 1);
    c.print(positionLineText(p));
  }
}

void drawResultBlock(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                     const DataFiles& files, const InstrumentLink& link) {
  Console& c = *wiring.console();
  const PositionReadings& r = measured.readings();
  // p leads from the column header to the separator below the positions. Each position fills two
  // slots, so an empty slot 5 means two positions and p = 4, an empty slot 7 three and p = 5. Four
  // give 6, and the area of six lines gives 8.
  int p = 6;
  if (r.a(5) == kEmptySlot) {
    p = 4;
  } else if (r.a(7) == kEmptySlot) {
    p = 5;
  } else if (holdsData(r, 5)) {
    p = 8;
  }
  c.setColour(kNormal);
  c.moveCursor(columnHeaderRow(wiring, settings, measured, files, link) + p, 1);
  c.printLine(separatorLine());
  c.printLine(meanLineScreen(measured.result()));
  c.printLine(modulusLine(measured.result(), r.E));
  ResultContext ctx = resultContext(wiring, settings, measured, files, link);
  // Stored first, because directionLinesScreen reads the directions back from the specimen.
  measured.setDirections(computeDirections(measured.result().X, measured.result().Y,
                                           measured.result().Z, measured.orientation(),
                                           measured.info(), settings.tectonic(), ctx.oriented));
  c.printLine(separatorLine());
  for (const std::string& line : directionLinesScreen(ctx, measured.info(), measured.directions()))
    c.printLine(line);
}

void printRepetitionLine(const Wiring& wiring, const RunSettings& settings, int count, int k,
                         float c1, float c2, int range) {
  Console& c = *wiring.console();
  int row = count + (holderTypeOf(settings.config()) == HolderType::Manual ? 3 : 5);
  // Scaled to match the printed exponent: at range 2, 0.0123 becomes 1.23 and is shown with E-2.
  float scale = std::pow(10.0f, static_cast<float>(4 - range));
  c.moveCursor(row, 56);
  c.printUsing("##. P# +##.## +##.## E+#", {double(count), double(k), double(c1 * scale),
                                            double(c2 * scale), double(range - 4)});
}

void showStoreOutcome(const Wiring& wiring, const RunSettings& settings, MeasuredSpecimen& measured,
                      const DataFiles& files, const InstrumentLink& link, RunJournal& journaling,
                      MenuRequests& menu, const StoreOutcome& outcome) {
  Console& c = *wiring.console();
  if (!outcome.stored) return;
  if (outcome.redrawHeader) {
    c.clearScreenArea();
    drawResultHeader(wiring, settings, measured, files, link);
  }
  drawPositionLines(wiring, settings, measured, files, link);
  if (outcome.withdrawSave) {
    withdrawKey(c, 8);
  }
  if (measured.result().complete) {
    menu.markResultComplete();
    drawResultBlock(wiring, settings, measured, files, link);
    journalResult(wiring, measured, journaling);
  } else {
    menu.withdrawResultComplete();
  }
  // Runs for an incomplete result too, which still needs its progress, and comes last so that no
  // clearing of the screen above can wipe it.
  showResultChecks(wiring, settings, measured, journaling);
}

}  // namespace tarvo
