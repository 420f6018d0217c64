/*
 * Cuts the bytes of a data file into 80-character records and predicts what three analysis
 * programs would make of each one. splitDataFile() and splitDataLines() deliver the records, and
 * an empty string stands for an empty line. checkRecords() turns each record into a RecordView,
 * with its numbers parsed and its own directions computed, and hands that view to one rule
 * function per reader. The rules collect verdict, reasons and advice through add(), and
 * fileVerdicts() sums them per reader. Lines must be checked in file order, because the rules of
 * pmagpy() remember the steps of earlier lines in a shared FileContext.
 */
#include "output/record_readers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "output/data_record.h"
#include "reduce/orientation.h"
#include "reduce/vector_reduction.h"
#include "text/number_text.h"

namespace tarvo {

// Cuts by position alone, so one wrong length shifts all later records; the CR LF test on each
// record catches that. An error leaves no records at all, so a caller gets either a consistent
// list or a reason.
DataFileRecords splitDataFile(std::string_view bytes) {
  DataFileRecords out;
  const std::size_t size = kDataRecordSize;
  const std::size_t whole = bytes.size() / size;
  // The bytes after the last whole record: a file of 200 bytes has 2 records and a tail of 36. A
  // tail is reported, not treated as an error by itself.
  out.tornTail = bytes.size() % size;
  for (std::size_t n = 0; n < whole; ++n) {
    std::string_view r = bytes.substr(n * size, size);
    // Our own writer never leaves a zero name before the end: the rest must be zeros too.
    if (recordFieldBytes(r, RecordFieldId::Name).find_first_not_of('\0') ==
        std::string_view::npos) {
      // The search covers everything from this record to the end of the file, including a tail
      // shorter than a record.
      if (bytes.substr(n * size).find_first_not_of('\0') != std::string_view::npos)
        out.error = "record " + std::to_string(n + 1) + " has no name but data follows it";
      // Zero filling is the regular end of the data, so an uneven length of it is not a torn
      // record.
      out.tornTail = 0;
      break;
    }
    std::string_view text = r.substr(0, kDataRecordText);
    if (r.substr(kDataRecordText) != "\r\n" ||
        text.find_first_of("\r\n") != std::string_view::npos) {
      out.error = "record " + std::to_string(n + 1) +
                  " does not end in CR LF at byte 82: the records are not 82 bytes long";
      break;
    }
    out.records.emplace_back(text);
  }
  // An earlier error is kept, since it says more than the bare lack of records.
  if (out.error.empty() && out.records.empty()) out.error = "no records";
  if (!out.error.empty()) out.records.clear();
  return out;
}

// Cuts at each CR LF instead of every 82 bytes, so an empty line survives as an empty record and
// the rules can judge it. Each other line must have 80 characters. As in splitDataFile(), an error
// clears the records.
DataFileRecords splitDataLines(std::string_view bytes) {
  DataFileRecords out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string_view rest = bytes.substr(at);
    // Zeros up to the end of the file close the data and are not counted as a torn tail.
    if (rest.find_first_not_of('\0') == std::string_view::npos) break;
    std::size_t end = rest.find("\r\n");
    const std::string number = std::to_string(out.records.size() + 1);
    // Without a CR LF ahead, an LF means a file with other line ends, while no LF at all means a
    // last line cut short. The LF must be tested first, or such a file would pass as one long torn
    // tail.
    if (end == std::string_view::npos && rest.find('\n') != std::string_view::npos) {
      out.error = "line " + number + " ends in LF alone: the records are not 82 bytes long";
      break;
    }
    if (end == std::string_view::npos) {
      out.tornTail = rest.size();
      break;
    }
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.size() != static_cast<std::size_t>(kDataRecordText)) {
      out.error = "line " + number + " is " + std::to_string(line.size()) +
                  " characters long, not 80: the records are not 82 bytes long";
      break;
    }
    // The length test lets through 80 characters that hold a lone CR or LF, for instance two short
    // lines joined by an LF, so this is tested separately.
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      out.error = "line " + number + " holds a line break: the records are not 82 bytes long";
      break;
    }
    out.records.emplace_back(line);
    at += end + 2;
  }
  if (out.error.empty() && out.records.empty()) out.error = "no records";
  if (!out.error.empty()) out.records.clear();
  return out;
}

// Keeps the order of kRecordFields: entries 0 and 1 are the name and the note, which is why loops
// over the numeric fields start at 2.
const std::vector<RecordField>& recordFields() {
  static const std::vector<RecordField> fields(kRecordFields.begin(), kRecordFields.end());
  return fields;
}

// Strips blanks on both sides but keeps those inside. A record too short for the field gives the
// same empty text as a blank field, so an empty line can be passed in without a check.
std::string fieldText(std::string_view record, const RecordField& f) {
  if (record.size() < static_cast<std::size_t>(f.offset + f.width)) return "";
  std::string_view t =
      record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
  std::size_t b = t.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(t.substr(b, t.find_last_not_of(' ') - b + 1));
}

const char* verdictText(Verdict v) {
  switch (v) {
    case Verdict::ReadsRight:
      return "reads it right";
    case Verdict::Misreads:
      return "misreads it";
    case Verdict::Drops:
      return "drops it";
    case Verdict::RejectsFile:
      return "rejects the whole file";
  }
  return "";
}

namespace {

// The whole text must be a number: "12.5" gives 12.5, while "12.5x", "****" and an empty text give
// nothing. Blanks must be stripped beforehand, as fieldText() does, because from_chars skips none.
std::optional<double> number(std::string_view s) {
  // from_chars accepts a minus sign but not a plus sign.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A reader's directions count as the record's own within this, as the measurements do.
constexpr float kSameDirectionDeg = 0.1f;

// A field that holds no number, as a line's rules name it.
struct NonNumber {
  std::string field, text;  // field empty: none
  bool empty() const { return field.empty(); }
  std::string named() const { return field + " \"" + text + "\""; }  // x "%123.4"
};

// What every rule sees of one line.
struct RecordView {
  int line = 0;
  std::string text;
  bool blank = false;  // an empty line
  std::string name, note;
  std::map<std::string, std::optional<double>> numbers;
  NonNumber firstNonNumeric;  // empty when every number reads
  DirectionSet own;           // the record's own directions, when every number reads

  // A field without a number counts as 0 here, so a rule must look at firstNonNumeric or at the
  // optional itself before it relies on the value. The name must be that of a numeric field, as
  // at() throws for any other key.
  double value(const char* field) const { return numbers.at(field).value_or(0); }
  // The first field but `skipped` that holds no number.
  NonNumber firstNonNumericExcept(const char* skipped) const {
    const std::vector<RecordField>& fields = recordFields();
    for (std::size_t i = 2; i < fields.size(); ++i) {
      if (std::string_view(fields[i].name) == skipped || numbers.at(fields[i].name)) continue;
      return {fields[i].name, fieldText(text, fields[i])};
    }
    return {};
  }
  bool readable() const { return !blank && firstNonNumeric.empty(); }
  // The record's own direction in a system (Tilt: geographic without tectonic angles).
  DirectionPair ownIn(int system) const {
    if (system == kSpecimenSystem) return own.specimen;
    if (system == kTiltSystem && own.hasTilt) return own.tilt;
    return own.geographic;
  }
};

float angleBetweenDeg(DirectionPair a, DirectionPair b) {
  auto unit = [](DirectionPair d) {
    const double dec = d.dec / 180.0 * M_PI, inc = d.inc / 180.0 * M_PI;
    return std::array<double, 3>{std::cos(inc) * std::cos(dec), std::cos(inc) * std::sin(dec),
                                 std::sin(inc)};
  };
  std::array<double, 3> u = unit(a), v = unit(b);
  // Rounding can push the product of two equal directions just above 1, where acos gives NaN. A
  // NaN would compare as not greater than kSameDirectionDeg and so hide the result.
  double dot = std::clamp(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0, 1.0);
  return static_cast<float>(std::acos(dot) * 180.0 / M_PI);
}

Vector3 unitOf(DirectionPair d) {
  const float dec = d.dec / kDegreesPerRadian, inc = d.inc / kDegreesPerRadian;
  return {std::cos(inc) * std::cos(dec), std::cos(inc) * std::sin(dec), std::sin(inc)};
}

DirectionPair tilted(DirectionPair geographic, float dipDirection, float dip) {
  // Only the bedding takes part; the last two arguments stay zero. Both readers that get a tilt
  // check go through here, each with its own idea of dip direction and dip.
  Vector3 v = correctionMatrix(dipDirection, dip, 0, 0) * unitOf(geographic);
  return decInc(v[0], v[1], v[2]);
}

// Parses a line once for all the rules. On an empty line every number is missing, yet
// firstNonNumeric stays empty, so rules must test blank before they trust that field.
RecordView viewOf(const std::string& text, int line) {
  RecordView r;
  r.line = line;
  r.text = text;
  r.blank = text.empty();
  const std::vector<RecordField>& fields = recordFields();
  r.name = fieldText(text, recordField(RecordFieldId::Name));
  r.note = fieldText(text, recordField(RecordFieldId::Note));
  for (std::size_t i = 2; i < fields.size(); ++i) {
    std::string t = fieldText(text, fields[i]);
    std::optional<double> v = number(t);
    r.numbers[fields[i].name] = v;
    // Only the first bad field is kept; the later ones still sit in the map without a value.
    if (!r.blank && !v && r.firstNonNumeric.empty()) r.firstNonNumeric = {fields[i].name, t};
  }
  // With a number missing, value() would put a zero into the calculation, so the directions are
  // then left at their defaults.
  if (r.readable()) {
    SpecimenInfo s;
    s.specimenAngle1 = static_cast<float>(r.value("specimen_angle_1"));
    s.specimenAngle2 = static_cast<float>(r.value("specimen_angle_2"));
    s.foliationAzimuth = static_cast<float>(r.value("foliation_azimuth"));
    s.foliationDip = static_cast<float>(r.value("foliation_dip"));
    s.lineationTrend = static_cast<float>(r.value("lineation_trend"));
    s.lineationPlunge = static_cast<float>(r.value("lineation_plunge"));
    std::array<float, 4> p{static_cast<float>(r.value("p1")), static_cast<float>(r.value("p2")),
                           static_cast<float>(r.value("p3")), static_cast<float>(r.value("p4"))};
    r.own = computeDirections(static_cast<float>(r.value("x")), static_cast<float>(r.value("y")),
                              static_cast<float>(r.value("z")), convertOrientationAngles(s, p), s,
                              TectonicCorrection::Full, true);
  }
  return r;
}

// PmagPy's reading of a note: NRM exactly; A or AD then the AF level in mT; T or TD then
// the temperature in C, where up to room temperature counts as no heating.
struct PmagpyNote {
  ReadStep step;
  std::string error;  // why it rejects the file, empty when it reads the note
};
constexpr double kPmagpyRoomTemperature = 25;

PmagpyNote pmagpyNote(const std::string& note) {
  // Has to come first, since the tests below look at note[0].
  if (note.empty()) return {{}, "an empty note (it reads the note's first letter)"};
  if (note == "NRM") return {{StepKind::Nrm, 0, ""}, ""};
  // The two-letter prefixes are tried before the single letters: "AD7.5" must leave "7.5", not
  // "D7.5". "AF10" matches only the A, leaves "F10" as its level and is rejected.
  StepKind kind = StepKind::None;
  std::size_t skip = 0;
  if (note.rfind("AD", 0) == 0)
    kind = StepKind::Af, skip = 2;
  else if (note[0] == 'A')
    kind = StepKind::Af, skip = 1;
  else if (note.rfind("TD", 0) == 0)
    kind = StepKind::Thermal, skip = 2;
  else if (note[0] == 'T')
    kind = StepKind::Thermal, skip = 1;
  else
    return {{}, "note \"" + note + "\" names no step it knows (NRM, A, AD, T, TD; upper case)"};
  std::string level = note.substr(skip);
  std::optional<double> v = number(level);
  if (!v) return {{}, "note \"" + note + "\": level read as \"" + level + "\", no number"};
  // "TD20" and "T25" both become NRM, while "T26" stays a heating.
  if (kind == StepKind::Thermal && *v <= kPmagpyRoomTemperature)
    return {{StepKind::Nrm, 0, ""}, ""};
  return {{kind, *v, ""}, ""};
}

// Per reader: its verdict on each line alone, given what came before in the file.
struct FileContext {
  std::map<std::string, int> firstOf;  // a step's key to the line it was first read on
};

// Our writer leaves a field no number only by filling it with asterisks; anything else in
// it came from elsewhere, so the advice says what is there.
std::string nonNumberAdvice(const NonNumber& n) {
  const std::string advice = "write a number in " + n.field;
  if (n.text.empty()) return advice + " (it is blank)";
  if (n.text.find_first_not_of('*') == std::string::npos)
    return advice + " (asterisks: the value was too wide for its field when saved)";
  return advice + " in place of \"" + n.text + "\"";
}

// The text is empty when noteAllReadersRead() has nothing to propose, and add() then leaves the
// advice out.
std::string noteAdvice(const std::string& note) {
  std::optional<std::string> form = noteAllReadersRead(note);
  return form ? "write the note as " + *form : "";
}

// Adds one finding. The verdict can only rise, which relies on the enumerators of Verdict being
// ordered from mild to severe. Reasons are joined with "; ", and the same advice is listed once
// per line.
void add(ReaderVerdict& v, Verdict severity, const std::string& why, const std::string& advice) {
  v.verdict = std::max(v.verdict, severity);
  v.how += (v.how.empty() ? "" : "; ") + why;
  if (!advice.empty() && std::find(v.advice.begin(), v.advice.end(), advice) == v.advice.end())
    v.advice.push_back(advice);
}

// Findings that reject the file return at once, so such a line neither enters ctx nor gets
// direction offsets. The two direction checks at the end are independent and may both report.
ReaderVerdict pmagpy(const RecordView& r, FileContext& ctx) {
  ReaderVerdict v;
  if (r.blank) {
    add(v, Verdict::RejectsFile, "an empty line (read as a record of empty fields)",
        "remove the empty line");
    return v;
  }
  if (!r.firstNonNumeric.empty()) {
    add(v, Verdict::RejectsFile, r.firstNonNumeric.named() + " is not a number",
        nonNumberAdvice(r.firstNonNumeric));
    return v;
  }
  PmagpyNote note = pmagpyNote(r.note);
  if (!note.error.empty()) {
    add(v, Verdict::RejectsFile, note.error, noteAdvice(r.note));
    return v;
  }
  v.step = note.step;
  if (note.step.kind == StepKind::Nrm && r.note != "NRM")
    add(v, Verdict::Misreads,
        "note \"" + r.note + "\" read as NRM (a heating up to room temperature is no treatment)",
        noteAdvice(r.note));
  std::string key = r.name + "\n" + r.note;  // as written: A7.5 and AD7.5 stay apart
  // emplace() leaves an existing entry alone, so a third repeat also points to the first line and
  // not to the second. The line break in the key cannot occur inside a field, because both
  // splitters refuse it there.
  auto [it, added] = ctx.firstOf.emplace(key, r.line);
  if (!added) {
    v.averagedWith = it->second;
    add(v, Verdict::Misreads,
        "averaged with line " + std::to_string(it->second) + " (same name and step)",
        "give repeated steps their own names, or convert with averaging off");
    return v;
  }
  // The specimen direction turned by P1; the tilt correction about the sample's azimuth and
  // plunge in place of the bedding.
  const double p1 = r.value("p1"), p2 = r.value("p2"), p3 = r.value("p3");
  DirectionPair spec = r.own.specimen;
  // P1 counts like clock hours of 30 degrees with 12 as no turn: declination 100 and P1 = 3 give
  // 100 + 270 + 720 = 1090, which is 10. fmod keeps the sign of its argument, so the 720 keeps a
  // declination from 0 up positive or zero for P1 up to 36.
  spec.dec = static_cast<float>(std::fmod(spec.dec + (12 - p1) * 30 + 720, 360));
  // P3 turns the azimuth in the same way: angle 40 and P3 = 9 give 40 + 90 = 130.
  const float sampleAzimuth = static_cast<float>(r.value("specimen_angle_1") + (12 - p3) * 30);
  const double angle2 = r.value("specimen_angle_2");
  // With P2 = 90 the angle is replaced by its complement: 30 gives -60. Any other P2 uses the
  // angle itself, so 30 gives -30.
  const float samplePlunge = static_cast<float>(-(p2 == 90 ? 90 - angle2 : angle2));
  DirectionPair tilt = tilted(r.own.geographic, sampleAzimuth, samplePlunge);
  // The array is indexed by the system constants, so the order matters: specimen, geographic,
  // tilt. No geographic difference is expected, hence the fixed zero.
  v.offDeg = {angleBetweenDeg(spec, r.ownIn(kSpecimenSystem)), 0.0f,
              angleBetweenDeg(tilt, r.ownIn(kTiltSystem))};
  if (*v.offDeg[kSpecimenSystem] > kSameDirectionDeg)
    add(v, Verdict::Misreads,
        "specimen direction off by " + fixedText(*v.offDeg[kSpecimenSystem], 1) +
            " deg (turned by P1 = " + generalText(p1) + ")",
        "give it the MagIC export (tarvo export magic)");
  if (*v.offDeg[kTiltSystem] > kSameDirectionDeg)
    add(v, Verdict::Misreads,
        "tilt-corrected direction off by " + fixedText(*v.offDeg[kTiltSystem], 1) +
            " deg (it takes the sample's azimuth and plunge as the bedding)",
        "no record carries PmagPy the bedding: give it the MagIC export (tarvo export magic)");
  return v;
}

// Collects all parameter findings before it returns, so a record with both P1 and P3 wrong names
// both. Non-numeric fields are looked at only once the parameters pass.
ReaderVerdict paleomagnetismOrg(const RecordView& r) {
  ReaderVerdict v;
  if (r.blank) {
    v.how = "an empty line, skipped";
    return v;
  }
  // The parameters are looked at first; the precision is never read as a number.
  for (const char* p : {"p1", "p3"}) {
    // An optional without a value is unequal to 12.0 too, so a field that holds no number is also
    // rejected here.
    if (r.numbers.at(p) != 12.0)
      add(v, Verdict::RejectsFile,
          upper(p) + " = " + generalText(r.value(p)) + " (only 12 is read)",
          "the MagIC export carries any " + upper(p));
  }
  // P4 is read from columns that run into the precision's: a precision filling its field
  // (four characters: 1000 and above, or asterisks) leaves P4 no number it reads.
  const double p4 = r.value("p4");
  // Needs a text that reaches the precision's column 76, which the 80 characters from either
  // splitter guarantee. With P4 = 90 and precision 1234 the reason below quotes "901".
  const char precisionLead =
      r.text[static_cast<std::size_t>(recordField(RecordFieldId::Precision).offset)];
  if (precisionLead != ' ')
    add(v, Verdict::RejectsFile,
        "P4 read as \"" + fieldText(r.text, recordField(RecordFieldId::P4)) +
            fieldText(r.text, recordField(RecordFieldId::Precision)).substr(0, 1) +
            "\": it runs into the precision, which fills its field",
        "a precision of 999 or less leaves P4 readable");
  else if (!r.numbers.at("p4") || (p4 != 0 && p4 != 90))
    add(v, Verdict::RejectsFile, "P4 = " + generalText(p4) + " (only 0 and 90 are read)", "");
  if (v.verdict == Verdict::RejectsFile) return v;
  const NonNumber firstNonNumeric = r.firstNonNumericExcept("precision");
  if (!firstNonNumeric.empty()) {
    add(v, Verdict::RejectsFile, firstNonNumeric.named() + " is not a number",
        nonNumberAdvice(firstNonNumeric));
    return v;
  }
  // The note is carried over as plain text, so neither its letter nor its level is judged here.
  v.step = {StepKind::Text, 0, r.note};
  // The bedding strike from the foliation azimuth and P4; its dip from the lineation trend.
  const float folAzimuth = static_cast<float>(r.value("foliation_azimuth"));
  // With P4 = 90 the azimuth is a strike, and the dip direction lies 90 degrees further on: 40
  // becomes 130. With P4 = 0 it is already the dip direction. The advice below goes back to the
  // strike by adding 270: 130 gives 400, which is 40.
  const float dipDirection = p4 == 90 ? folAzimuth + 90 : folAzimuth;
  const float beddingDip = static_cast<float>(r.value("lineation_trend"));
  DirectionPair tect = tilted(r.own.geographic, dipDirection, beddingDip);
  // P1 and P3 are both 12 by now, and only the tilt correction is compared; the other two systems
  // are entered as equal.
  v.offDeg = {0.0f, 0.0f, angleBetweenDeg(tect, r.ownIn(kTiltSystem))};
  if (*v.offDeg[kTiltSystem] > kSameDirectionDeg)
    add(v, Verdict::Misreads,
        "bedding dip read as " + generalText(beddingDip) +
            " from the lineation trend's columns (it is " + generalText(r.value("foliation_dip")) +
            "): tectonic direction off by " + fixedText(*v.offDeg[kTiltSystem], 1) + " deg",
        "no record form carries it the bedding: correct for tilt there by hand (strike " +
            generalText(std::fmod(dipDirection + 270, 360)) + ", dip " +
            generalText(r.value("foliation_dip")) + ")");
  return v;
}

// Not measured: what its documentation says of the record.
ReaderVerdict puffinPlot(const RecordView& r) {
  ReaderVerdict v;
  if (r.blank) {
    v.how = "an empty line, skipped";
    return v;
  }
  // Does not return: a bad note in the same record can still raise the verdict from dropping the
  // line to rejecting the file.
  if (!r.firstNonNumeric.empty())
    add(v, Verdict::Drops, r.firstNonNumeric.named() + " is not a number",
        nonNumberAdvice(r.firstNonNumeric));
  // Upper case first, so "t500" passes here although pmagpyNote() rejects it as written.
  std::string note = upper(r.note);
  if (note.empty() || std::string("NTAM").find(note[0]) == std::string::npos) {
    add(v, Verdict::RejectsFile, "note \"" + r.note + "\": the step must start with N, T, A or M",
        noteAdvice(r.note));
    return v;
  }
  // Skips all leading letters, not just the first: "AF10" gives level "10". A note of letters
  // alone, such as "NRM", has no level and is accepted.
  std::size_t digits = note.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::string level = digits == std::string::npos ? "" : note.substr(digits);
  if (level.empty()) return v;
  std::optional<double> lv = number(level);
  if (!lv)
    add(v, Verdict::RejectsFile, "note \"" + r.note + "\": level \"" + level + "\" is not a number",
        noteAdvice(r.note));
  else if (*lv != std::floor(*lv))
    add(v, Verdict::RejectsFile,
        "note \"" + r.note + "\": level " + level + " is not a whole number", "");
  return v;
}

}  // namespace

// Merges advice that says the same at different length. A line is replaced by the first one that
// ends in ": " plus its text, so a bare "give it the MagIC export..." is absorbed by the line that
// first explains why. The order of first appearance is kept.
std::vector<std::string> distinctAdvice(const std::vector<std::string>& given) {
  auto explains = [](const std::string& longer, const std::string& remedy) {
    std::size_t n = remedy.size();
    // The size test comes first, so that the two positions computed from the end cannot wrap below
    // zero.
    return longer.size() > n + 2 && longer.compare(longer.size() - n, n, remedy) == 0 &&
           longer.compare(longer.size() - n - 2, 2, ": ") == 0;
  };
  std::vector<std::string> out;
  for (const std::string& a : given) {
    const std::string* line = &a;
    for (const std::string& b : given)
      if (explains(b, a)) {
        line = &b;
        break;
      }
    if (std::find(out.begin(), out.end(), *line) == out.end()) out.push_back(*line);
  }
  return out;
}

std::string stepText(const ReadStep& s) {
  switch (s.kind) {
    case StepKind::None:
      return "no step";
    case StepKind::Nrm:
      return "NRM";
    case StepKind::Af:
      return "AF " + generalText(s.level) + " mT";
    case StepKind::Thermal:
      return "T " + generalText(s.level) + " C";
    case StepKind::Text:
      return "\"" + s.text + "\"";
  }
  return "";
}

// The order is a contract: checkRecords() stores its verdicts in this order, and fileVerdicts()
// matches them by index. A reader added or moved here must be added or moved there too.
const std::vector<Reader>& analysisReaders() {
  static const std::vector<Reader> readers = {
      {"PmagPy", "pmagpy-4.4.0 (commit 5ab547be, 2026-07-23)", ""},
      {"PuffinPlot", "", ""},
      {"Paleomagnetism.org", "2.6.0 (commit cc14bb6, 2025-11-27)",
       "takes every specimen as 10 cm3: moments it derives are right for 10 cm3 only"},
  };
  return readers;
}

// Returns one row per record, and in each row one verdict per reader. Line numbers start at 1, so
// 0 in averagedWith can mean that a line is not averaged.
std::vector<std::vector<ReaderVerdict>> checkRecords(const std::vector<std::string>& records) {
  std::vector<std::vector<ReaderVerdict>> out;
  FileContext pmagpyContext;
  for (std::size_t n = 0; n < records.size(); ++n) {
    RecordView r = viewOf(records[n], static_cast<int>(n + 1));
    out.push_back({pmagpy(r, pmagpyContext), puffinPlot(r), paleomagnetismOrg(r)});
    // The line it is averaged with is no longer read alone either.
    if (int first = out.back()[0].averagedWith; first != 0) {
      // The earlier line's row already exists, because firstOf holds only lines read before this
      // one.
      ReaderVerdict& earlier = out[static_cast<std::size_t>(first - 1)][0];
      if (earlier.averagedWith == 0) {
        earlier.averagedWith = r.line;
        // Its offsets were worked out for the line alone and no longer describe what the reader
        // ends up with.
        earlier.offDeg = {};
        earlier.verdict = std::max(earlier.verdict, Verdict::Misreads);
        earlier.how += (earlier.how.empty() ? "" : "; ") + std::string("averaged with line ") +
                       std::to_string(r.line) + " (same name and step)";
      }
    }
  }
  return out;
}

// Expects rows as checkRecords() builds them, with a verdict for each reader. Misread and dropped
// lines are counted through the whole file, even after a rejection; without records all counts
// stay at zero.
std::vector<FileVerdict> fileVerdicts(const std::vector<std::vector<ReaderVerdict>>& records) {
  std::vector<FileVerdict> out(analysisReaders().size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    FileVerdict& f = out[k];
    for (std::size_t n = 0; n < records.size(); ++n) {
      const ReaderVerdict& v = records[n][k];
      f.misread += v.verdict == Verdict::Misreads;
      f.dropped += v.verdict == Verdict::Drops;
      // Only the first rejecting line is kept with its reasons; 0 means that none has been found
      // yet.
      if (v.verdict == Verdict::RejectsFile && f.rejectedAt == 0) {
        f.rejectedAt = static_cast<int>(n + 1);
        f.why = v.how;
      }
    }
  }
  return out;
}

// Proposes a spelling of the note, or nothing. Nothing has two meanings: the note is fine as it
// stands, or its level is a fraction, for which no form suits every reader. Examples: "t500" gives
// "T500", "TD20" gives "NRM", "AF10" gives "A10".
std::optional<std::string> noteAllReadersRead(std::string_view written) {
  std::string note = upper(std::string(written));
  PmagpyNote read = pmagpyNote(note);
  // An NRM result counts here only for the note "NRM" itself; a low heating also reads as NRM and
  // is handled further down.
  if (read.error.empty() && (read.step.kind != StepKind::Nrm || note == "NRM")) {
    // PuffinPlot reads whole levels only.
    if (read.step.kind == StepKind::Nrm || read.step.level == std::floor(read.step.level))
      return note == std::string(written) ? std::nullopt : std::optional<std::string>(note);
    return std::nullopt;
  }
  if (read.error.empty()) return "NRM";  // a heating to room temperature
  std::size_t digits = note.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::string letters = note.substr(0, digits);
  std::string level = digits == std::string::npos ? "" : note.substr(digits);
  if (letters.rfind("NRM", 0) == 0 && level.empty()) return "NRM";
  // The level is usable but the letters are not. A first letter A or T settles the kind of step;
  // otherwise both are offered, so "M10" gives "A10 or T10".
  if (!level.empty() && number(level)) {
    if (!letters.empty() && letters[0] == 'A') return "A" + level;
    if (!letters.empty() && letters[0] == 'T') return "T" + level;
    return "A" + level + " or T" + level;
  }
  // Neither step nor level can be made out, for example in an empty note, so the general pattern
  // is returned instead of a concrete note.
  return "NRM, A<mT> or T<C>";
}

}  // namespace tarvo
