/*
 * Compares a specimen's newly typed orientation with its last saved one and words what changed.
 * orientationChangeLine first matches the names, then gathers a pair of texts for each differing
 * part and joins them. Two further functions serve the angle answers: one reports numbers read
 * only in part, the other gives back a saved pair as text. No state is kept between calls.
 */
#include "quality/orientation_consistency.h"

#include <algorithm>
#include <cmath>

#include "instrument/specimen_name.h"
#include "text/number_text.h"
#include "text/text_number.h"

namespace tarvo {
namespace {

// The values are single precision at heart: a difference below this is no change.
bool differs(double a, double b) {
  // The tolerance scales with a, the saved value in the calls here, but never falls below 1e-4:
  // 120 allows 0.012, 10.8 allows 0.00108 and 0 allows 0.0001.
  return std::fabs(a - b) > 1e-4 * std::max(1.0, std::fabs(a));
}

// The foliation is asked only with a tectonic correction and the lineation only with the
// full one: without them they are no part of the entry, and are not shown.
std::string anglesText(const OrientationEntry& e, bool lineation) {
  std::string s = generalText(e.angles[0]) + " " + generalText(e.angles[1]);
  if (e.tectonicMode != 0) s += " / " + generalText(e.angles[2]) + " " + generalText(e.angles[3]);
  if (lineation && e.tectonicMode == 2)
    s += " / " + generalText(e.angles[4]) + " " + generalText(e.angles[5]);
  return s;
}

// Angles that either entry shows (the specimen's, then foliation, then lineation).
int shownAngles(const OrientationEntry& was, const OrientationEntry& now) {
  // The higher mode decides, so going from none to tilt compares four angles and brings in a
  // foliation that only one side shows.
  const int mode = std::max(was.tectonicMode, now.tectonicMode);
  return mode == 0 ? 2 : mode == 1 ? 4 : 6;
}

std::string paramsText(const OrientationEntry& e) {
  return "P " + generalText(e.params[0]) + " " + generalText(e.params[1]) + " " +
         generalText(e.params[2]) + " " + generalText(e.params[3]);
}

const char* modeText(int mode) {
  return mode == 1 ? "tilt" : mode == 2 ? "full" : "no tectonic correction";
}

}  // namespace

std::string orientationChangeLine(const std::string& name, const OrientationEntry& now,
                                  const SavedOrientation& last) {
  if (!sameSpecimenName(name, last.name)) return "";
  const OrientationEntry& was = last.entry;
  // Each pair holds the was and now text of one part, so both halves of the line list the same
  // parts in the same order.
  std::vector<std::pair<std::string, std::string>> parts;
  bool angles = false;
  for (int i = 0; i < shownAngles(was, now); ++i)
    angles = angles || differs(was.angles[i], now.angles[i]);
  if (angles) {
    // A lineation of zeros on both sides is left out; otherwise anglesText still adds it only to
    // an entry whose own mode is 2.
    const bool lineation =
        was.angles[4] != 0 || was.angles[5] != 0 || now.angles[4] != 0 || now.angles[5] != 0;
    parts.emplace_back(anglesText(was, lineation), anglesText(now, lineation));
  }
  bool params = false;
  for (int i = 0; i < 4; ++i) params = params || differs(was.params[i], now.params[i]);
  if (params) parts.emplace_back(paramsText(was), paramsText(now));
  if (was.tectonicMode != now.tectonicMode)
    parts.emplace_back(modeText(was.tectonicMode), modeText(now.tectonicMode));
  if (differs(was.volume, now.volume))
    parts.emplace_back("volume " + generalText(was.volume), "volume " + generalText(now.volume));
  if (parts.empty()) return "";
  std::string wasText, nowText;
  for (const auto& [w, n] : parts) {
    wasText += (wasText.empty() ? "" : ", ") + w;
    nowText += (nowText.empty() ? "" : ", ") + n;
  }
  const std::string at = last.note.empty() ? "" : " at " + last.note;
  return "### " + specimenNameKey(last.name) + " was saved" + at + " with " + wasText + "; now " +
         nowText;
}

std::vector<std::string> partlyReadAngleLines(std::string_view answer) {
  std::vector<std::string> out;
  const std::size_t comma = answer.find(',');
  // Without a comma, substr(0, npos) takes the whole answer as a single half.
  std::vector<std::string_view> halves = {answer.substr(0, comma)};
  if (comma != std::string_view::npos) halves.push_back(answer.substr(comma + 1));
  for (std::string_view half : halves) {
    const std::string_view rest = unreadTextAfterNumber(half);
    if (rest.empty()) continue;
    // Blanks are trimmed for display only; the number rule gets the half as typed.
    std::string_view shown = half;
    while (!shown.empty() && (shown.front() == ' ' || shown.front() == '\t'))
      shown.remove_prefix(1);
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.remove_suffix(1);
    out.push_back("### " + std::string(shown) + " read as " + generalText(textToNumber(half)) +
                  ": the " + std::string(rest) + " is not part of the number");
  }
  return out;
}

std::string recalledAngleText(const SavedOrientation& last, int index) {
  // Index 0, 1 or 2 picks angles 0-1, 2-3 or 4-5; a larger one would run past the array of six.
  // The tectonic mode is not consulted.
  if (index < 0 || index > 2) return "";
  return generalText(last.entry.angles[2 * index]) + "," +
         generalText(last.entry.angles[2 * index + 1]);
}

}  // namespace tarvo
