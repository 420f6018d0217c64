// The simulated operator's shelf of specimens: the rock of each name measured so far, so a
// name entered again is the same rock, demagnetized to the new note's step. With a file
// it lasts from run to run in the same folder.
//
// Choices:
// - Each step is the specimen's state after that one treatment, whatever was measured
//   before: AF20 after AF40 is the AF20 state again, and NRM is always the whole
//   remanence, so a demonstration can be repeated in any order.
// - A note that names no step ("REPEAT", empty) measures the specimen in the state of its
//   last known step, the natural remanence when it has none yet.
// - A damaged or unreadable file is left alone until the catalogue is next written (a
//   specimen added, or measured at another step), and then replaced by the catalogue
//   started afresh: it holds only rocks the simulator made up,
//   never a measurement, so nothing of value is lost and a broken file never stops a run.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/specimen_name.h"
#include "instrument/treatment_step.h"
#include "sim/simulated_rock.h"

namespace tarvo {

// In the program's working folder, beside ZUZOR4.CFG, TARVO.JNL and TARVO.LCK; no data
// file or report has this extension.
inline constexpr const char* kSpecimenCatalogueFileName = "TARVO.SIM";

struct CatalogueEntry {
  std::string name;  // specimenNameKey form
  SimulatedRock rock;
  TreatmentStep lastStep{Treatment::None, 0};
};

// The file's text, and the entries of a text; nullopt when any line is damaged.
std::string catalogueText(const std::vector<CatalogueEntry>& entries);
std::optional<std::vector<CatalogueEntry>> parseCatalogue(std::string_view text);

class SpecimenCatalogue {
 public:
  enum class Load { Fresh, Loaded, Damaged };

  // `hostPath` empty: kept in memory only.
  explicit SpecimenCatalogue(std::string hostPath = {});

  // Reads the file: Fresh when there is none, Damaged when it cannot be read or parsed
  // (the catalogue then starts empty).
  Load load();

  // The magnetization of the specimen `name` after the step `note` names. A name not seen
  // yet gets a new rock drawn from `rng`. The file is written when a rock is added or a
  // specimen's last known step changes.
  SimVector specimenAt(std::string_view name, std::string_view note, std::mt19937& rng);

  const CatalogueEntry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  // False after a write of the file that failed (the catalogue goes on in memory).
  bool lastWriteOk() const { return lastWriteOk_; }

 private:
  CatalogueEntry* entryOf(std::string_view name);
  void write();

  std::string hostPath_;
  std::vector<CatalogueEntry> entries_;
  bool lastWriteOk_ = true;
};

}  // namespace tarvo
