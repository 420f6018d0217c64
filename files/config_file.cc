#include "files/config_file.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/file_io.h"
#include "settings/orientation_parameters.h"
#include "text/format_using.h"
#include "text/text_number.h"

namespace tarvo {
namespace {

constexpr int kLineCount = 13;
constexpr int kLabelColumn = 30;
constexpr size_t kLabelWidth = 45;
constexpr size_t kMaxFileBytes = 64 * 1024;  // a real file is about 1 KiB

constexpr const char* kPair = " ##.#####^^^^ ##.#####^^^^ &";

struct LineLayout {
  const char* tmpl;
  const char* label;
};

// The thirteen lines in file order.
constexpr std::array<LineLayout, kLineCount> kLines{{
    {"### &", "Serial Communication Port Number [ 1 / 2 ]"},
    {"###  ###  ###  ### &", "Orientation Parameters"},
    {"###.## &", "Specimen Volume"},
    {"###.##  ###.## &", "Calibration Standard Magnetization and Volume"},
    {"### &", "Holder Type: 0-Auto  1-SemiAuto  2-Manual"},
    {"### &", "Specimen Type: 0-Cylinder  1-Cube"},
    {"### &", "Speed of Rotation: 0-High  1-Low"},
    {kPair, "Gain and Phase for High Speed"},
    {kPair, "Gain and Phase for Low Speed"},
    {kPair, "Standard Holder Remanent Values"},
    {kPair, "Auto Holder Remanent Values - P1"},
    {kPair, "Auto Holder Remanent Values - P2"},
    {kPair, "Auto Holder Remanent Values - P3"},
}};

// The values of line `line` (0-based). `reading` selects the entered orientation
// parameters, which a load fills, instead of those in force, which a save writes.
std::vector<float*> lineValues(InstrumentConfig& c, int line, bool reading) {
  std::array<float, 4>& p = reading ? c.enteredOrientationParams : c.orientationParams;
  switch (line) {
    case 0:
      return {&c.serialPort};
    case 1:
      return {&p[0], &p[1], &p[2], &p[3]};
    case 2:
      return {&c.specimenVolume};
    case 3:
      return {&c.standardMagnetization, &c.standardVolume};
    case 4:
      return {&c.holderType};
    case 5:
      return {&c.specimenShape};
    case 6:
      return {&c.rotationSpeed};
    case 7:
      return {&c.gainHigh, &c.phaseHigh};
    case 8:
      return {&c.gainLow, &c.phaseLow};
    case 9:
      return {&c.standardHolderRemanence[0], &c.standardHolderRemanence[1]};
    default: {
      ComponentPair& r = c.autoHolderRemanence[static_cast<size_t>(line - 10)];
      return {&r[0], &r[1]};
    }
  }
}

std::string formatLine(const InstrumentConfig& cfg, int line) {
  InstrumentConfig copy = cfg;
  const LineLayout& layout = kLines[static_cast<size_t>(line)];
  std::string label = layout.label;
  label.resize(kLabelWidth, ' ');
  std::vector<UsingItem> items;
  for (float* v : lineValues(copy, line, false)) items.emplace_back(static_cast<double>(*v));
  std::vector<UsingItem> untabbed = items;
  items.emplace_back(UsingTab{kLabelColumn});
  items.emplace_back(label);
  std::string text = formatUsing(layout.tmpl, items);
  // A value too wide for its template runs past the label column; the label then follows
  // it on the same line, so the file never gains a line.
  if (text.find('\n') != std::string::npos) {
    untabbed.emplace_back(label);
    text = formatUsing(layout.tmpl, untabbed);
  }
  return text + "\r\n";
}

// The file text cut into lines at LF, a CR before the LF dropped; a last line without
// a line end counts when it holds anything.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

bool holdsControlBytes(std::string_view line) {
  for (unsigned char ch : line) {
    if ((ch < 32 && ch != '\t') || ch == 127) return true;
  }
  return false;
}

bool isSeparator(char ch) {
  return ch == ' ' || ch == '\t';
}

// Reads the next number of a line: blanks skipped, the number ends at a blank or comma,
// and one comma after it is passed over (an empty field between commas reads as 0).
// nullopt when the line has no number there. A leading "%" (the overflow form the writer
// uses for a value too wide) is passed over, so a file this program wrote reads back.
std::optional<float> nextNumber(std::string_view line, size_t& pos) {
  while (pos < line.size() && isSeparator(line[pos])) ++pos;
  if (pos >= line.size()) return std::nullopt;
  size_t end = pos;
  while (end < line.size() && !isSeparator(line[end]) && line[end] != ',') ++end;
  std::string_view token = line.substr(pos, end - pos);
  pos = end;
  while (pos < line.size() && isSeparator(line[pos])) ++pos;
  if (pos < line.size() && line[pos] == ',') ++pos;
  if (!token.empty() && token[0] == '%') {
    token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
  }
  return parseTypedNumber(token);
}

// Reads the values of one line into `cfg`, each as soon as it is read.
bool readLine(std::string_view line, InstrumentConfig& cfg, int index) {
  if (holdsControlBytes(line)) return false;
  size_t pos = 0;
  for (float* target : lineValues(cfg, index, true)) {
    std::optional<float> v = nextNumber(line, pos);
    if (!v) return false;
    *target = *v;
  }
  return true;
}

// The corrections and derived values that follow the reading of line `index`.
void afterLine(InstrumentConfig& cfg, int index, bool& holderReady) {
  switch (index) {
    case 0:
      if (cfg.serialPort != 1 && cfg.serialPort != 2) setSerialPort(cfg, 1);
      break;
    case 1:
      validateOrientationParameters(cfg);
      break;
    case 4:
      if (cfg.holderType < 0 || cfg.holderType > 2) setHolderType(cfg, HolderType::Manual);
      if (holderTypeOf(cfg) == HolderType::SemiAuto) holderReady = true;
      break;
    case 8:
      useSpeedCalibration(cfg);
      break;
    default:
      break;
  }
}

}  // namespace

std::string formatConfiguration(const InstrumentConfig& cfg) {
  std::string text;
  for (int line = 0; line < kLineCount; ++line) text += formatLine(cfg, line);
  return text;
}

ConfigLoadStatus parseConfiguration(std::string_view text, InstrumentConfig& cfg,
                                    bool& holderReady) {
  std::vector<std::string_view> lines = splitLines(text);
  for (int index = 0; index < kLineCount; ++index) {
    if (index >= static_cast<int>(lines.size())) return ConfigLoadStatus::Damaged;
    if (!readLine(lines[static_cast<size_t>(index)], cfg, index)) return ConfigLoadStatus::Damaged;
    afterLine(cfg, index, holderReady);
  }
  return ConfigLoadStatus::Ok;
}

ConfigLoadStatus loadConfigurationFile(const std::string& hostPath, InstrumentConfig& cfg,
                                       bool& holderReady) {
  // Lines beyond the thirteenth are never read, so a cut at the cap loses nothing.
  FileRead file = readFileCapped(hostPath, kMaxFileBytes);
  switch (file.status) {
    case FileRead::Ok:
      return parseConfiguration(file.bytes, cfg, holderReady);
    case FileRead::Missing:
    case FileRead::Refused:
      return ConfigLoadStatus::Missing;
    case FileRead::Failed:
    case FileRead::NotRegular:  // a FIFO or a device: read as no file could be
      break;
  }
  return ConfigLoadStatus::Damaged;
}

bool saveConfigurationFile(const std::string& hostPath, const InstrumentConfig& cfg) {
  return replaceFileAtomically(hostPath, formatConfiguration(cfg));
}

void setNewConfigurationDefaults(InstrumentConfig& cfg) {
  setSerialPort(cfg, 1);
  cfg.activeGain = 1;
  cfg.gainHigh = 1;
  cfg.gainLow = 1;
  setHolderType(cfg, HolderType::Manual);
}

}  // namespace tarvo
