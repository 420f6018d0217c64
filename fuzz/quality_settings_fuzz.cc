// Any TARVO.QCF an operator or a damaged disk can leave: parsing never faults, every value
// it keeps lies within its documented range, and every line it refuses is named.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quality/orientation_consistency.h"
#include "quality/quality_settings.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarvo::QualitySettingsRead r = tarvo::parseQualitySettings(text, "TARVO.QCF");
  const tarvo::QualitySettings& s = r.settings;
  require(s.maxDepartureDeg >= 0.1 && s.maxDepartureDeg <= 90);
  require(s.maxTries >= 1 && s.maxTries <= 10);
  require(s.weakFactor >= 1 && s.weakFactor <= 1000);
  require(s.driftMinHistory >= 3 && s.driftMinHistory <= s.driftHistory);
  for (const auto& n : r.notices) require(n.rfind("### TARVO.QCF", 0) == 0);
  // The same bytes as an angle answer.
  for (const auto& line : tarvo::partlyReadAngleLines(text)) require(line.rfind("### ", 0) == 0);
  return 0;
}
