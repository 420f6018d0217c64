/*
 * Turns a list of serial devices into aligned text. All rows are built first, with the headings as
 * row one, then the column widths are measured over them, and only then is the text put together.
 * The state wording is a function of its own, which the ports command also uses in its messages.
 */
#include "cli/ports_table.h"

#include <algorithm>
#include <array>

#include "text/escape_text.h"

namespace tarvo {

namespace {

std::string process(const SerialDevice& d) {
  return "PID " + std::to_string(d.pid) +
         (d.program.empty() ? "" : " (" + escapeText(d.program) + ")");
}

std::string orDash(const std::string& s) {
  return s.empty() ? "-" : s;
}

}  // namespace

std::string portStateText(const SerialDevice& d) {
  switch (d.state) {
    case PortState::Free:
      return "free";
    case PortState::Locked:
      return "locked by " + process(d);
    case PortState::StaleLock:
      return "free: stale lock of ended PID " + std::to_string(d.pid) + ", " +
             escapeText(d.lockFile);
    case PortState::BadLock:
      return "refused: unreadable lock file " + escapeText(d.lockFile);
    case PortState::InUse:
      return "in use by " + process(d);
    case PortState::Terminal:
      return "refused: a session's terminal";
    case PortState::Missing:
      return "does not exist";
    case PortState::NotSerial:
      return "not a serial device";
  }
  // The switch has no default, so a compiler can warn when a new state lacks its text; this line
  // serves a value outside the enumeration.
  return "";
}

std::string formatPortTable(const std::vector<SerialDevice>& devices) {
  using Row = std::array<std::string, 5>;
  std::vector<Row> rows{{"PATH", "BY-ID", "DRIVER", "USB", "STATE"}};
  for (const SerialDevice& d : devices) {
    std::string path = d.path == d.device || d.device.empty() ? d.path : d.path + " -> " + d.device;
    // Keeps what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole name stays.
    std::string byId = d.byId.substr(d.byId.rfind('/') + 1);
    std::string usb = d.usbId.empty()     ? ""
                      : d.usbName.empty() ? d.usbId
                                          : d.usbId + " " + d.usbName;
    // Names from /dev, /sys and /proc, escaped before the columns are measured.
    rows.push_back({escapeText(path), orDash(escapeText(byId)), orDash(escapeText(d.driver)),
                    orDash(escapeText(usb)), portStateText(d)});
  }
  std::array<std::size_t, 5> width{};
  for (const Row& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  std::string out;
  for (const Row& r : rows) {
    // Pads to the column's width plus two: "PATH" above a 12-character path gets 10 spaces. The
    // last column is left unpadded, so lines have no trailing blanks.
    for (std::size_t c = 0; c + 1 < r.size(); ++c)
      out += r[c] + std::string(width[c] - r[c].size() + 2, ' ');
    out += r.back() + "\n";
  }
  return out;
}

}  // namespace tarvo
