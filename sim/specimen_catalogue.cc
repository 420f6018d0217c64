/*
 * Keeps simulated rocks by name and, given a file path, mirrors them to a text file. That file is
 * a header line, then one line per specimen: name, fourteen numbers and last step, parted by tabs.
 * Loading takes all of it or nothing. Measuring looks the name up or draws a rock, settles the
 * step, rewrites the file if anything changed and computes the magnetization from the untreated
 * rock. Load before the first measurement, since a write replaces the whole file with what is in
 * memory.
 */
#include "sim/specimen_catalogue.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

#include "platform/file_io.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

constexpr std::string_view kHeader = "TARVO simulated specimens 1";
// Far more than any shelf a trainee fills; a longer file is taken as damaged.
constexpr std::size_t kFileCap = 4u << 20;

// The whole word must be one finite number: "1.5x" stops before its end and is refused, and so are
// an empty word, "nan" and "inf".
std::optional<double> parseNumber(std::string_view s) {
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Empty parts are kept, so "a\n" split at the newline gives "a" and "", which parseCatalogue
// relies on. The parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

std::string stepText(const TreatmentStep& step) {
  if (step.kind == Treatment::AlternatingField) return "A" + generalText(step.level, 17);
  if (step.kind == Treatment::Thermal) return "T" + generalText(step.level, 17);
  return "N";
}

// "A20" is an alternating field of 20. "N" stands alone, and a letter without a level or with a
// negative one is refused.
std::optional<TreatmentStep> parseStep(std::string_view s) {
  if (s == "N") return TreatmentStep{Treatment::None, 0};
  if (s.size() < 2 || (s[0] != 'A' && s[0] != 'T')) return std::nullopt;
  auto level = parseNumber(s.substr(1));
  if (!level || *level < 0) return std::nullopt;
  return TreatmentStep{s[0] == 'A' ? Treatment::AlternatingField : Treatment::Thermal, *level};
}

std::optional<CatalogueEntry> parseLine(std::string_view line) {
  std::vector<std::string_view> fields = split(line, '\t');
  // Lookups compare keys with stored names, so a name not in key form could never be found.
  if (fields.size() != 3 || specimenNameKey(fields[0]) != fields[0]) return std::nullopt;
  std::vector<double> v;
  for (std::string_view word : split(fields[1], ' ')) {
    auto x = parseNumber(word);
    if (!x) return std::nullopt;
    v.push_back(*x);
  }
  if (v.size() != 14) return std::nullopt;
  CatalogueEntry e;
  e.name = std::string(fields[0]);
  for (int k = 0; k < 2; ++k) {
    // The second component starts at v[7]; the order of the seven values must match the one
    // catalogueText writes.
    const double* p = &v[7 * k];
    RockComponent& c = e.rock.components[k];
    c = {{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])},
         p[3],
         p[4],
         p[5],
         p[6]};
    if (c.medianField <= 0 || c.fieldWidth <= 0 || c.temperatureWidth <= 0) return std::nullopt;
  }
  auto step = parseStep(fields[2]);
  if (!step) return std::nullopt;
  e.lastStep = *step;
  return e;
}

// A name with a control character (no entry screen lets one in) cannot be kept on a line.
bool writable(std::string_view name) {
  for (unsigned char ch : name)
    if (ch < 32 || ch == 127) return false;
  return true;
}

}  // namespace

std::string catalogueText(const std::vector<CatalogueEntry>& entries) {
  std::string text(kHeader);
  text += '\n';
  for (const CatalogueEntry& e : entries) {
    // One bad line makes parseCatalogue refuse the whole file, so such an entry is left out and
    // lives in memory only.
    if (!writable(e.name)) continue;
    text += e.name;
    // Declared outside the component loop, so only the first of the fourteen numbers follows a tab
    // and the rest follow spaces.
    char separator = '\t';
    for (const RockComponent& c : e.rock.components) {
      for (double x : {double(c.moment.x), double(c.moment.y), double(c.moment.z), c.medianField,
                       c.fieldWidth, c.unblocking, c.temperatureWidth}) {
        text += separator;
        // Seventeen significant digits are enough for a double to read back as the same value.
        text += generalText(x, 17);
        separator = ' ';
      }
    }
    text += '\t' + stepText(e.lastStep) + '\n';
  }
  return text;
}

std::optional<std::vector<CatalogueEntry>> parseCatalogue(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  // Every line ends with its newline: a file cut short in a line is damaged.
  if (lines.size() < 2 || lines[0] != kHeader || !lines.back().empty()) return std::nullopt;
  // Drops the empty part after the last newline. A header alone is valid and gives an empty
  // catalogue.
  lines.pop_back();
  std::vector<CatalogueEntry> entries;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto e = parseLine(lines[i]);
    if (!e) return std::nullopt;
    for (const CatalogueEntry& seen : entries)
      if (seen.name == e->name) return std::nullopt;
    entries.push_back(std::move(*e));
  }
  return entries;
}

SpecimenCatalogue::SpecimenCatalogue(std::string hostPath) : hostPath_(std::move(hostPath)) {}

SpecimenCatalogue::Load SpecimenCatalogue::load() {
  entries_.clear();
  if (hostPath_.empty()) return Load::Fresh;
  FileRead read = readFileCapped(hostPath_, kFileCap);
  if (read.status == FileRead::Missing) return Load::Fresh;
  // Bytes that reach the cap count as damaged, since they may be only the start of a longer file.
  if (read.status != FileRead::Ok || read.bytes.size() >= kFileCap) return Load::Damaged;
  auto entries = parseCatalogue(read.bytes);
  if (!entries) return Load::Damaged;
  entries_ = std::move(*entries);
  return Load::Loaded;
}

// The pointer holds only until a specimen is added or the file is loaded again, as either can move
// the entries.
const CatalogueEntry* SpecimenCatalogue::find(std::string_view name) const {
  std::string key = specimenNameKey(name);
  for (const CatalogueEntry& e : entries_)
    if (e.name == key) return &e;
  return nullptr;
}

CatalogueEntry* SpecimenCatalogue::entryOf(std::string_view name) {
  return const_cast<CatalogueEntry*>(std::as_const(*this).find(name));
}

SimVector SpecimenCatalogue::specimenAt(std::string_view name, std::string_view note,
                                        std::mt19937& rng) {
  CatalogueEntry* entry = entryOf(name);
  bool changed = false;
  if (!entry) {
    entries_.push_back({specimenNameKey(name), randomRock(rng), {Treatment::None, 0}});
    // Taken after the push, which may have moved the entries.
    entry = &entries_.back();
    changed = true;
  }
  TreatmentStep step = parseTreatmentStep(note);
  // After AF20, a note without a step measures at AF20 again and leaves the file untouched.
  if (step.kind == Treatment::Unknown) {
    step = entry->lastStep;
  } else if (step.kind != entry->lastStep.kind || step.level != entry->lastStep.level) {
    entry->lastStep = step;
    changed = true;
  }
  if (changed) write();
  return magnetizationAfter(entry->rock, step);
}

void SpecimenCatalogue::write() {
  if (hostPath_.empty()) return;
  lastWriteOk_ = replaceFileAtomically(hostPath_, catalogueText(entries_));
}

}  // namespace tarvo
