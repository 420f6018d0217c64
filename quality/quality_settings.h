// TARVO's own quality limits: a small text file beside ZUZOR4.CFG (TARVO.QCF) that the
// operator edits, one "name = value" a line. The configuration file's format is the
// instrument's and stays as it is; the journal records history, not what the lab decides.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

inline constexpr const char* kQualityFileName = "TARVO.QCF";

struct QualitySettings {
  // Noisy positions.
  double maxDepartureDeg = 5.0;  // a position's reading from the mean vector
  double maxPrecision = 10.0;    // % spread over modulus
  double maxEstimateDeg = 10.0;  // between the two independent estimates
  bool autoRemeasure = false;
  int maxTries = 3;  // per position, the first one included
  // Weak specimens: below this many times the holder or the noise.
  double weakFactor = 10.0;
  // Drift: a new value further than driftSpreads robust spreads from the median of the
  // last driftHistory accepted ones; fewer than driftMinHistory give no verdict.
  double driftSpreads = 3.0;
  int driftHistory = 10;
  int driftMinHistory = 5;
  double calibrationMaxAgeDays = 30.0;
};

// The settings read from the file's text, each bad line named on a "###" line of its own.
struct QualitySettingsRead {
  QualitySettings settings;
  std::vector<std::string> notices;
};

// Parses `text` (the file's content); `fileName` is how the notices name it. Unknown names,
// values that do not parse and values out of range keep the default and get a notice.
QualitySettingsRead parseQualitySettings(std::string_view text, const std::string& fileName);

// The file in the host folder: missing is no error (the defaults, no notice); one that
// cannot be read gives the defaults and a notice. Never writes the file.
QualitySettingsRead readQualitySettings(const std::string& hostFolder);

// The file's text with every setting at its default and what it means: what
// docs and a new lab start from.
std::string defaultQualityFileText();

}  // namespace tarvo
