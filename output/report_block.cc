/*
 * Builds the report text of one specimen by gathering lines in order and ending each with CR LF
 * only in the final join. The helpers must therefore return text without line ends. Which angle
 * and direction rows appear follows from the context and the specimen.
 */
#include "output/report_block.h"

#include <vector>

namespace tarvo {

std::string buildReportBlock(const ReportInputs& in) {
  std::vector<std::string> lines;
  // Every block opens with a line holding only the byte 1.
  lines.push_back(std::string(1, '\x01'));
  lines.push_back(titleLine(in.specimen, in.ctx.date));
  lines.push_back(separatorLine());
  if (in.ctx.oriented) {
    lines.push_back(specimenAnglesLine(in.specimen));
    if (showsTectonicAngles(in.ctx)) lines.push_back(tectonicAnglesLine(in.specimen));
    // Inside the condition on purpose: without orientation the title's separator already stands
    // above the exponent line, and a second would double it.
    lines.push_back(separatorLine());
  }
  lines.push_back(exponentTag(in.readings.E, in.ctx) + "   M(x)       M(y)       M(z)");
  lines.push_back(separatorLine());
  for (const PositionLine& p : reportPositionLines(in.ctx, in.readings))
    lines.push_back(positionLineText(p));
  lines.push_back(separatorLine());
  lines.push_back(meanLineReport(in.result));
  lines.push_back(modulusLine(in.result, in.readings.E));
  lines.push_back(separatorLine());
  lines.push_back(orientationTitleLine(in.ctx));
  lines.push_back(separatorLine());
  for (const std::string& d : directionLinesReport(in.ctx, in.specimen, in.directions))
    lines.push_back(d);
  lines.push_back(separatorLine());
  lines.push_back("");
  lines.push_back("");
  std::string block;
  for (const std::string& l : lines) block += l + "\r\n";
  return block;
}

}  // namespace tarvo
