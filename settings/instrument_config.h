// Every persisted setting and calibration constant, as the configuration file holds them.
// Whole-number settings (port, parameters, enumerations) are held as floats, as stored.
#pragma once

#include <array>

#include "instrument/holder.h"

namespace tarvo {

enum class RotationSpeed { High = 0, Low = 1 };
enum class TectonicCorrection { None = 0, Tilt = 1, Full = 2 };

struct InstrumentConfig {
  float serialPort = 0;
  std::array<float, 4> orientationParams{};         // in force (validated copy)
  std::array<float, 4> enteredOrientationParams{};  // as read or typed
  bool orientationIllegal = false;
  float specimenVolume = 0;
  float standardMagnetization = 0;
  float standardVolume = 0;
  float holderType = 0;
  float specimenShape = 0;
  float rotationSpeed = 0;
  float gainHigh = 0;
  float phaseHigh = 0;
  float gainLow = 0;
  float phaseLow = 0;
  float activeGain = 0;  // gain of the speed in use; exactly 1 means not calibrated
  float activePhase = 0;
  ComponentPair standardHolderRemanence{};
  std::array<ComponentPair, 3> autoHolderRemanence{};
};

// The enumerations as the program acts on them; a stored value outside the enumeration
// is reported as Manual / Cylinder / High, the fall-backs of the status panel.
inline HolderType holderTypeOf(const InstrumentConfig& c) {
  if (c.holderType == 0) return HolderType::Auto;
  if (c.holderType == 1) return HolderType::SemiAuto;
  return HolderType::Manual;
}
inline SpecimenShape specimenShapeOf(const InstrumentConfig& c) {
  return c.specimenShape == 1 ? SpecimenShape::Cube : SpecimenShape::Cylinder;
}
inline RotationSpeed rotationSpeedOf(const InstrumentConfig& c) {
  return c.rotationSpeed == 1 ? RotationSpeed::Low : RotationSpeed::High;
}
// The port number as the line is opened with it.
inline int serialPortOf(const InstrumentConfig& c) {
  return static_cast<int>(c.serialPort);
}

// Whether the stored value is one of the enumeration's; the status panel corrects one that
// is not to the fall-back.
inline bool holdsHolderType(const InstrumentConfig& c) {
  return c.holderType == 0 || c.holderType == 1 || c.holderType == 2;
}
inline bool holdsSpecimenShape(const InstrumentConfig& c) {
  return c.specimenShape == 0 || c.specimenShape == 1;
}
inline bool holdsRotationSpeed(const InstrumentConfig& c) {
  return c.rotationSpeed == 0 || c.rotationSpeed == 1;
}

// The settings stored as the file holds them.
inline void setHolderType(InstrumentConfig& c, HolderType t) {
  c.holderType = static_cast<float>(t);
}
inline void setSpecimenShape(InstrumentConfig& c, SpecimenShape s) {
  c.specimenShape = static_cast<float>(s);
}
inline void setRotationSpeed(InstrumentConfig& c, RotationSpeed s) {
  c.rotationSpeed = static_cast<float>(s);
}
inline void setSerialPort(InstrumentConfig& c, int port) {
  c.serialPort = static_cast<float>(port);
}

// The stored gain and phase of the speed in use. Both are null for a stored speed that is
// neither high nor low (a damaged file): no pair belongs to it, so nothing is chosen.
struct SpeedCalibration {
  float* gain = nullptr;
  float* phase = nullptr;
};
inline SpeedCalibration speedCalibration(InstrumentConfig& c) {
  if (c.rotationSpeed == 0) return {&c.gainHigh, &c.phaseHigh};
  if (c.rotationSpeed == 1) return {&c.gainLow, &c.phaseLow};
  return {};
}
// Puts the stored pair of the speed in use in force.
inline void useSpeedCalibration(InstrumentConfig& c) {
  if (SpeedCalibration s = speedCalibration(c); s.gain) {
    c.activeGain = *s.gain;
    c.activePhase = *s.phase;
  }
}
// Stores the pair in force as that of the speed in use.
inline void keepSpeedCalibration(InstrumentConfig& c) {
  if (SpeedCalibration s = speedCalibration(c); s.gain) {
    *s.gain = c.activeGain;
    *s.phase = c.activePhase;
  }
}

}  // namespace tarvo
