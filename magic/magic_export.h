// The export's mapping of saved steps to the archive's tables: what each step, specimen,
// sample, site and location row holds, in the data model's columns and units.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/interpretation.h"
#include "magic/contribution.h"
#include "magic/data_model.h"
#include "step/saved_step.h"

namespace tarvo {

// How specimens are named into samples and sites.
struct MagicNaming {
  int sampleChars = 0;     // the sample is the specimen less its last N characters
  int siteChars = -1;      // the site is the sample less its last N; -1: not used
  char siteDelimiter = 0;  // the site is the sample up to the first such character
};
std::string sampleOf(const std::string& specimen, const MagicNaming& naming);
// The default site (no siteChars, no delimiter) is the data file's name without folder and
// extension.
std::string siteOf(const std::string& sample, const std::string& dataFile,
                   const MagicNaming& naming);

// Facts of sites from a CSV with a header row; every column is a column of the model's
// sites or locations table.
struct MagicSiteFacts {
  std::vector<std::string> columns;                                 // in the file's order
  std::map<std::string, std::map<std::string, std::string>> sites;  // site -> column -> value
};
// Nullopt, with one message per bad line ("line 3: lat: 95 above max(90)"), when the text
// is not such a file.
std::optional<MagicSiteFacts> readMagicSitesCsv(std::string_view text, const MagicDataModel& model,
                                                std::vector<std::string>* errors);

struct MagicExportOptions {
  MagicNaming naming;
  const MagicSiteFacts* sites = nullptr;
  bool allowUnknownSteps = false;
  std::string reference = "This study";
  std::string orientationCode = "SO-MAG";  // how the oriented samples were oriented
  // The standing interpretations: each of an exported specimen becomes a specimens row, and
  // each site with two or more in a system a sites row of their mean.
  std::vector<Interpretation> interpretations;
};

struct MagicExport {
  MagicContribution contribution;
  // Steps whose note names no treatment: "record 3  S1  X5". Without allowUnknownSteps the
  // contribution is left empty when there are any.
  std::vector<std::string> unknownSteps;
  // Required columns still empty, per table: "sites: lat, lon".
  std::vector<std::string> gaps;
};

// Throws std::logic_error when the mapping names a column the model lacks.
MagicExport buildMagicExport(const std::vector<SavedStep>& steps, const MagicExportOptions& options,
                             const MagicDataModel& model = magicDataModel());

// The x axis of a specimen in geographic coordinates: azimuth in [0, 360), dip positive down.
std::array<double, 2> specimenAxisAzimuthDip(const std::array<double, 6>& angles,
                                             const std::array<double, 4>& params);

}  // namespace tarvo
