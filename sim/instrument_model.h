// The TK-4 / TK-4A magnetometer as a model: command bytes go in with the clock time they
// arrive, reply bytes come out at the times a real instrument would send them. It holds a
// specimen (or the calibration standard, or nothing), holders with their own remanence, a
// gain and phase per rotation speed, the automatic holder's states, repeat mode, and named
// faults. It has no clock of its own: every call says what time it is.
//
// Device behaviour where a real instrument leaves a choice:
// - While a measurement runs, only byte 27 (abort, answered "Stopped") and "x" (end the
//   series) act; every other byte is ignored, as a busy instrument does.
// - An unknown command byte is answered "# Unknown command".
// - "x" outside a series just ends repeat mode, without a reply; byte 27 with nothing
//   running, bytes 20 and 3 give no reply. Repeat mode set by "@" also ends with byte 27
//   and with a measuring-time code (24, 25, 26).
// - Manipulator commands ("r", "y", "w", "t") on an instrument without the automatic
//   holder are answered "# No manipulator".
// - A series ends by itself after 99 repetitions.
// - Commands arriving while the holder still moves are carried out after it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "instrument/holder.h"
#include "instrument/link_types.h"
#include "sim/operator_stand_in.h"
#include "sim/sensed_pair.h"

namespace tarvo {

// Rotor rates in revolutions per second: a Normal measurement (880 revolutions) takes
// 10 s at high speed and about 25 s at low speed.
constexpr double kHighSpeedRate = 88.0;
constexpr double kLowSpeedRate = 35.0;
constexpr int kSeriesRepetitionCap = 99;

struct SimOptions {
  SimVector specimen{0.0123f, -0.0045f, 0.0310f};  // A/m, specimen coordinates
  float volume = 10.0f;                            // ccm
  // Holder remanence in A/m referred to `volume`, in the holder's frame of each position
  // (the pair as sensed, before any sign convention): the manual standard holder, and
  // positions P1..P3 of the automatic / semi-automatic holder.
  ComponentPair standardHolderRemanence{3e-5f, -2e-5f};
  std::array<ComponentPair, 3> autoHolderRemanence{
      {{4e-5f, 1e-5f}, {-2e-5f, 3e-5f}, {1e-5f, -5e-5f}}};
  // The calibration standard: magnetized along the sensed second component of position 1.
  float standardMagnetization = 10.0f;  // A/m
  float standardVolume = 5.0f;          // ccm
  float gainHigh = 6.9f;
  float phaseHigh = -37.5f;  // degrees
  float gainLow = 71.0f;
  float phaseLow = 73.0f;
  HolderType holderType = HolderType::Manual;
  SpecimenShape shape = SpecimenShape::Cylinder;
  float noiseSigma = 0;  // Gaussian noise on each raw component, in reading units
  // A holder that wobbles at one position: its next `wobbleReadings` measurements read the
  // pair turned by `wobbleDegrees` in its plane, as a specimen that sat askew. 0: none.
  int wobblePosition = 0;
  float wobbleDegrees = 30;
  int wobbleReadings = 1;
  std::uint32_t seed = 1;
  double timeScale = 1.0;  // multiplies every duration; 0 answers at once
  // Each reply line reaches the program in one block, when its last byte is in, as a USB
  // serial adapter hands it over; otherwise byte by byte at line speed.
  bool blockReplies = false;
};

enum class Fault {
  NoReply,           // the next command gets no reply
  FailedReply,       // the next reply carries "#"
  InstrumentError,   // the next measurement reply is "#E" at characters 5-6, no data
  MalformedLine,     // the next measurement reply has no "* "
  NotG,              // the next measurement reply does not begin with "G"
  NoCarriageReturn,  // the next reply is sent without its CR
  LineNoise,         // `parameter` random bytes (default 8) on the line now
  SlowBytes,         // from now on a byte every `parameter` ms; 0 ends it
  HangUp,            // the line goes away until it is opened again
  Vanish,            // the device is gone: opening fails until restore()
};

struct SimLogEntry {
  enum class Kind { Received, Sent, Ignored, Event };
  Kind kind = Kind::Event;
  double time = 0;
  std::string text;  // the byte received, the reply line sent, or what happened
};

// One log line: time, direction and text, with control bytes shown by their codes.
std::string formatLogEntry(const SimLogEntry& entry);

class InstrumentModel {
 public:
  explicit InstrumentModel(SimOptions options = {});

  // The line. receive() takes a command byte; bytesDue() and takeByte() deliver reply
  // bytes whose time has come; nextOutputTime() is when the next byte is due (it may be
  // in the past), -1 when nothing is scheduled.
  void receive(std::uint8_t byte, double now);
  int bytesDue(double now);
  std::optional<std::uint8_t> takeByte(double now);
  double nextOutputTime() const;

  // Holder content, as an operator changes it.
  void placeSpecimen(float x, float y, float z, float volume);
  void placeStandard();
  void emptyHolder();
  // Where the next measurement is taken: 1..6 for the manual holder, 1..3 otherwise.
  void setPosition(int k);
  void setHolderType(HolderType type, SpecimenShape shape);
  void setNoise(float sigma) { options_.noiseSigma = sigma; }
  // The next `readings` measurements at position k read askew by `degrees` (see SimOptions).
  void wobbleAt(int k, float degrees, int readings = 1) {
    options_.wobblePosition = k;
    options_.wobbleDegrees = degrees;
    options_.wobbleReadings = readings;
  }
  void setBlockReplies(bool block) { options_.blockReplies = block; }

  // Faults and the line's state.
  void injectFault(Fault fault, int parameter = 0);
  void clearFaults();
  // The next measurement reply is `line` (any bytes), its CR added as usual: how a test
  // makes the instrument say what it never should.
  void replaceNextMeasurement(std::string line) { replacement_ = std::move(line); }
  bool lineDown() const { return lineDown_; }
  bool deviceGone() const { return deviceGone_; }
  // The device is back after Vanish (the line still has to be opened again).
  void restore() { deviceGone_ = false; }
  // The line is opened (again): false while the device is gone. Bytes that fell due
  // while nobody listened are lost.
  bool reconnect(double now);
  // One program at a time holds the line.
  bool claimLine();
  void releaseLine() { claimed_ = false; }

  // Inspection.
  const SimOptions& options() const { return options_; }
  int position() const;
  bool measuring() const { return pendingEnd_ >= 0; }
  SimVector specimenMagnetization() const { return specimen_; }
  const std::vector<SimLogEntry>& log() const { return log_; }
  // Every byte received, in order.
  const std::string& receivedBytes() const { return received_; }
  // Reply lines sent (without CR), in order.
  std::vector<std::string> repliesSent() const;
  // Also hand each log entry to `sink` as it happens; `keep` false stops the in-memory log.
  void setLogSink(std::function<void(const SimLogEntry&)> sink, bool keep = true);
  // One line describing the content, holder, position and speed.
  std::string describe() const;
  // The operator stand-in's own random source, seeded from the options.
  std::mt19937& operatorRandom() { return operatorRng_; }

 private:
  enum class Content { Specimen, Standard, Empty };
  enum class AutoState { Rest, Init, Main, Work, Next };
  struct OutByte {
    double time;
    std::uint8_t byte;
  };
  struct Series {
    bool repeating = false;
    bool endRequested = false;
    int repetitions = 0;
    int position = 1;
    double duration = 0;
  };

  void advance(double now);
  void execute(std::uint8_t byte, double start);
  void duringMeasurement(std::uint8_t byte, double now);
  void moveHolder(AutoState target, double seconds, double start);
  void finishRepetition(double at);
  std::string measurementLine(bool last);
  void reply(std::string text, double at, bool measurement = false);
  void emitNoise(int count);
  double scaled(double seconds) const { return seconds * options_.timeScale; }
  double byteInterval() const;
  void record(SimLogEntry::Kind kind, double time, std::string text);
  bool manipulator() const { return options_.holderType == HolderType::Auto; }

  SimOptions options_;
  std::mt19937 noiseRng_;
  std::mt19937 operatorRng_;

  Content content_ = Content::Specimen;
  SimVector specimen_;
  float specimenVolume_ = 0;
  int handPosition_ = 1;  // manual and semi-automatic holders
  AutoState autoState_ = AutoState::Rest;
  int turns_ = 0;  // automatic holder: quarter turns from its initial orientation
  bool lowSpeed_ = false;
  int revolutions_ = 880;
  bool repeatArmed_ = false;

  Series series_;
  double pendingEnd_ = -1;  // end of the running measurement or repetition
  double busyUntil_ = 0;    // the holder or rotor is moving until then
  double lineFreeAt_ = 0;   // the last queued byte has left by then
  double lastSeen_ = 0;
  std::deque<OutByte> out_;
  std::string lastMeasurement_;

  bool noReplyPending_ = false;
  bool failedPending_ = false;
  bool instrumentErrorPending_ = false;
  bool malformedPending_ = false;
  bool notGPending_ = false;
  bool noCrPending_ = false;
  std::optional<std::string> replacement_;
  int slowMs_ = 0;
  bool lineDown_ = false;
  bool deviceGone_ = false;
  bool claimed_ = false;

  std::vector<SimLogEntry> log_;
  bool keepLog_ = true;
  std::function<void(const SimLogEntry&)> sink_;
  std::string received_;
};

}  // namespace tarvo
