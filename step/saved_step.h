// One saved step of a specimen, whichever file it was read from. The journal knows all of
// it at full precision; a data-file record knows less, and leaves empty what it cannot know
// (the time, the positions, the holder, the volume, the journal's directions). The plots,
// the view and the exports take steps only in this shape.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "instrument/holder.h"
#include "instrument/treatment_step.h"

namespace tarvo {

struct SavedStep {
  std::string name, note;   // as saved, blanks trimmed
  TreatmentStep treatment;  // what the note names
  // The vector in the specimen system as saved: A/m = mantissa x 10^exponent. The journal's
  // at full precision; a record's mantissas to two decimals and its exponent whole.
  std::array<double, 3> mantissa{};
  double exponent = 0;
  double precision = 0;  // % (spread over modulus)
  // The journal's only: the modulus on the same exponent, the deviation, and declination
  // and inclination in the specimen, geographic, tilt-corrected and fully corrected systems.
  std::optional<double> modulus, deviation;
  std::array<std::optional<double>, 4> dec, inc;

  bool oriented = false;
  // Specimen 1, 2; foliation azimuth, dip; lineation trend, plunge -- as the program holds
  // them, and as typed where the journal kept that.
  std::array<double, 6> angles{};
  std::array<std::string, 6> anglesTyped;
  std::array<double, 4> params{};  // P1-P4
  std::optional<double> volume;    // ccm
  std::optional<HolderType> holder;
  std::optional<int> positions;
  std::optional<std::string> savedAt;  // UTC timestamp of the Save

  // Where it came from.
  std::string dataFile;           // the data file the Save wrote, or the one read
  int record = 0;                 // its record there, from 1
  long long journalSpecimen = 0;  // the journal's specimen row; 0 when read from a record
  std::string programVersion;     // of the run that saved it; empty when unknown
  bool simulated = false;
  std::vector<std::string> ports;  // the run's ports as opened ("COM1"); empty when unknown
  std::string instrument;          // read from a lab database: the instrument's name
  // A record's first field that holds no number, by its index in the record; -1 when every
  // one does. The fields after it are unknown.
  int unreadableField = -1;

  std::array<double, 3> magnetization() const;  // A/m
  // For messages: the time of the Save, else "record N".
  std::string where() const;
};

// A step's defaults, as a reader starts one: the treatment follows the note.
SavedStep savedStepNamed(std::string name, std::string note);

struct SpecimenSteps {
  std::string name;              // as its first step has it
  std::vector<SavedStep> steps;  // in the order given
};

// Steps grouped by specimen (names compared as sameSpecimenName), in the order of each
// one's first step.
std::vector<SpecimenSteps> groupBySpecimen(std::vector<SavedStep> steps);

}  // namespace tarvo
