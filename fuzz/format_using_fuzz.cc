// Output templates with arbitrary text and items. Two modes, chosen by the first byte:
// any template with any items must never fault; and a generated numeric field must print
// a value either in its exact width or in the overflow form, reading back to the value
// rounded to the field's decimals, with a minus exactly when the value is negative.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/format_using.h"
#include "text/text_number.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void anyTemplate(FuzzedDataProvider& in) {
  std::string tmpl = in.ConsumeRandomLengthString(200);
  std::vector<tarvo::UsingItem> items;
  int count = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0:
        items.emplace_back(static_cast<double>(in.ConsumeFloatingPoint<float>()));
        break;
      case 1:
        items.emplace_back(in.ConsumeRandomLengthString(40));
        break;
      default:
        items.emplace_back(tarvo::UsingTab{in.ConsumeIntegralInRange(-5, 120)});
        break;
    }
  }
  int start = in.ConsumeIntegralInRange(1, 80);
  std::string out = tarvo::formatUsing(tmpl, items, start);
  require(out.size() < 100000);
}

void numericField(FuzzedDataProvider& in) {
  const bool plus = in.ConsumeBool();
  const int before = in.ConsumeIntegralInRange(1, 9);
  const int decimals = in.ConsumeIntegralInRange(0, 5);
  const bool point = decimals > 0 || in.ConsumeBool();
  const float value = in.ConsumeFloatingPoint<float>();
  if (!std::isfinite(value)) return;

  std::string tmpl = plus ? "+" : "";
  tmpl += std::string(static_cast<std::size_t>(before), '#');
  if (point) tmpl += "." + std::string(static_cast<std::size_t>(decimals), '#');
  std::string out = tarvo::formatUsing(tmpl, {static_cast<double>(value)});

  const std::size_t width = tmpl.size();
  // A minus shows exactly when the value is negative, also where it rounds to zero.
  require((out.find('-') != std::string::npos) == (value < 0));
  if (out[0] == '%') {
    out.erase(0, 1);
  } else {
    require(out.size() == width);
  }
  // The printed value is the value rounded to the decimals: within half a unit of the last
  // place, plus what scaling in single precision and the read-back can lose.
  const double shown = tarvo::textToNumber(out);
  const double halfUnit = 0.5 * std::pow(10.0, -decimals);
  const double slack = std::fabs(static_cast<double>(value)) * 1e-6 + 1e-30;
  require(std::fabs(shown - static_cast<double>(value)) <= halfUnit + slack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    numericField(in);
  } else {
    anyTemplate(in);
  }
  return 0;
}
