// Steps a test writes into a journal the way the program's Save leaves them, so that every
// reader of saved steps is tried on the same rows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "journal/journal.h"

namespace tarvo {

// One step of specimen `name`: oriented by `angles` on the usual parameters, its result on
// exponent -4, and a Save into `dataFile` that ends in `end`; with no `end` the specimen is
// killed before its Save.
inline void saveStep(Journal& j, const std::string& name, const std::string& note,
                     std::array<double, 3> xyz,
                     std::array<double, 6> angles = {120, 30, 0, 0, 0, 0},
                     std::optional<SaveState> end = SaveState::Done,
                     const std::string& dataFile = "A.TK4") {
  SpecimenStart start;
  start.name = name;
  start.note = note;
  for (int i = 0; i < 6; ++i) start.angles[i].value = angles[i];
  start.orientationParams = {12, 0, 12, 90};
  RowId id = 0, result = 0, save = 0;
  ASSERT_TRUE(j.startSpecimen(start, id));
  // Directions as a run without tectonic correction keeps them: none tilt-corrected.
  ASSERT_TRUE(j.addResult({id, xyz[0], xyz[1], xyz[2], -4, 1, 1, 0, {}, {}}, result));
  if (end) {
    std::string report = dataFile.substr(0, dataFile.rfind('.')) + ".TXT";
    ASSERT_TRUE(j.beginSave({id, result, dataFile, report, 1, "r", "b", 0, 0}, save));
    ASSERT_TRUE(j.setSaveState(save, *end, *end == SaveState::Failed ? "disk full" : ""));
  }
  ASSERT_TRUE(j.setSpecimenState(id, end ? SpecimenState::Saved : SpecimenState::Killed));
}

}  // namespace tarvo
