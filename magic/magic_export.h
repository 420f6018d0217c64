// The export's mapping of saved steps to the archive's tables: what each step, specimen,
// sample, site and location row holds, in the data model's columns and units.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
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

// A table's rows as the export makes them, kept where the caller chooses (in memory, in a
// temporary file): each row a field per column of the model's table, in the model's order,
// each as magicField makes it.
class MagicRowStore {
 public:
  virtual ~MagicRowStore() = default;
  virtual void append(const std::vector<std::string>& row) = 0;
  // Every row appended, in order; false, with why in *error, when they cannot be read back.
  virtual bool forEach(const std::function<void(const std::vector<std::string>&)>& take,
                       std::string* error) = 0;
};
using MagicRowStores = std::function<std::unique_ptr<MagicRowStore>()>;
std::unique_ptr<MagicRowStore> magicRowsInMemory();

// A table of the export as made: its rows, and what its columns hold.
struct MagicExportTable {
  const MagicTableModel* model = nullptr;
  std::unique_ptr<MagicRowStore> rows;
  std::size_t count = 0;
  std::vector<char> filled, emptied;  // per model column: some row fills it, leaves it empty
  // The model's indices of the columns written: every required column and every column a
  // row fills.
  std::vector<std::size_t> written;
};

// The export's first pass over the steps: how many, those that name no treatment, and per
// specimen the kinds of treatment and the series its untreated steps open (a few bytes each).
class MagicStepCensus {
 public:
  void count(const SavedStep& s);
  std::size_t steps() const { return steps_; }
  // "record 3  S1  X5", one per step whose note names no treatment.
  const std::vector<std::string>& unknownSteps() const { return unknown_; }

 private:
  friend class MagicExportBuilder;
  struct Specimen {
    unsigned kinds = 0;                 // a bit per Treatment
    const char* firstSeries = "LP-NO";  // that of its first treated step
    int steps = 0;                      // counted again by the second pass
    bool seen = false;
  };
  std::map<std::string, Specimen, std::less<>> specimens_;
  std::vector<std::string> unknown_;
  std::size_t steps_ = 0;
};

// The second pass: the same steps again, in the same order, one at a time. Each row goes
// into its table's store as it is made; what is kept is per specimen the census, per sample
// its name, per site its codes and interpretations. Throws std::logic_error when the
// mapping names a column the model lacks.
class MagicExportBuilder {
 public:
  MagicExportBuilder(MagicStepCensus census, const MagicExportOptions& options,
                     MagicRowStores stores, const MagicDataModel& model = magicDataModel());
  ~MagicExportBuilder();
  void add(const SavedStep& s);
  // The tables in kMagicTableOrder, and the required columns still empty ("sites: lat, lon").
  std::vector<MagicExportTable> finish(std::vector<std::string>* gaps);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The whole export in memory, for a few steps. Throws std::logic_error when the mapping
// names a column the model lacks.
MagicExport buildMagicExport(const std::vector<SavedStep>& steps, const MagicExportOptions& options,
                             const MagicDataModel& model = magicDataModel());

// The x axis of a specimen in geographic coordinates: azimuth in [0, 360), dip positive down.
std::array<double, 2> specimenAxisAzimuthDip(const std::array<double, 6>& angles,
                                             const std::array<double, 4>& params);

}  // namespace tarvo
