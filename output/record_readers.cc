#include "output/record_readers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include "output/data_record.h"

namespace tarvo {

DataFileRecords splitDataFile(std::string_view bytes) {
  DataFileRecords out;
  const std::size_t size = kDataRecordSize;
  const std::size_t whole = bytes.size() / size;
  out.tornTail = bytes.size() % size;
  for (std::size_t n = 0; n < whole; ++n) {
    std::string_view r = bytes.substr(n * size, size);
    // Our own writer never leaves a zero name before the end: the rest must be zeros too.
    if (recordFieldBytes(r, RecordFieldId::Name).find_first_not_of('\0') ==
        std::string_view::npos) {
      if (bytes.substr(n * size).find_first_not_of('\0') != std::string_view::npos)
        out.error = "record " + std::to_string(n + 1) + " has no name but data follows it";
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
  if (out.error.empty() && out.records.empty()) out.error = "no records";
  if (!out.error.empty()) out.records.clear();
  return out;
}

const std::vector<RecordField>& recordFields() {
  static const std::vector<RecordField> fields(kRecordFields.begin(), kRecordFields.end());
  return fields;
}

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

std::optional<double> number(std::string_view s) {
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

std::string shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// What every rule sees of one record.
struct RecordView {
  std::string text;
  bool blank = false;
  std::string note;  // without the blanks around it
  std::map<std::string, std::optional<double>> numbers;
  std::string firstNonNumeric;  // "x \"******\"", empty when every number reads
  int duplicateOf = 0;          // the earlier record of the same name and note, 0 for none

  double value(const char* field) const { return numbers.at(field).value_or(0); }
};

using RuleTest = std::function<std::optional<std::string>(const RecordView&)>;
struct Rule {
  Verdict verdict;
  RuleTest test;  // why the rule applies, or nothing
};
struct ReaderRules {
  Reader reader;
  std::vector<Rule> rules;
};

std::optional<std::string> blankLine(const RecordView& r) {
  if (r.blank) return "a blank line";
  return std::nullopt;
}
std::optional<std::string> nonNumeric(const RecordView& r) {
  if (r.blank || r.firstNonNumeric.empty()) return std::nullopt;
  return r.firstNonNumeric + " is not a number";
}

// The level after the first character: "AF20" gives "F20", which is no number.
std::optional<std::string> levelAfterFirstCharacter(const RecordView& r) {
  if (r.blank) return std::nullopt;
  std::string note = upper(r.note);
  if (note == "NRM") return std::nullopt;
  if (note.empty()) return "an empty note names no step";
  std::string level = note.substr(1);
  if (!number(level)) return "note \"" + r.note + "\": level read as \"" + level + "\"";
  return std::nullopt;
}

// The step is its leading letters, which must start with N, T, A or M; the level follows.
std::optional<std::string> stepLetterAndWholeLevel(const RecordView& r) {
  if (r.blank) return std::nullopt;
  std::string note = upper(r.note);
  if (note.empty() || std::string("NTAM").find(note[0]) == std::string::npos)
    return "note \"" + r.note + "\": the step must start with N, T, A or M";
  std::size_t digits = note.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  std::string level = digits == std::string::npos ? "" : note.substr(digits);
  if (level.empty()) return std::nullopt;
  std::optional<double> v = number(level);
  if (!v) return "note \"" + r.note + "\": level \"" + level + "\" is not a number";
  if (*v != std::floor(*v))
    return "note \"" + r.note + "\": level " + level + " is not a whole number";
  return std::nullopt;
}

std::optional<std::string> notTwelve(const RecordView& r, const char* field, const char* label) {
  if (r.blank || !r.firstNonNumeric.empty()) return std::nullopt;
  double v = r.value(field);
  if (v == 12) return std::nullopt;
  return std::string(label) + " = " + shown(v) + " (only 12 is read)";
}

// The bedding dip is taken from the lineation trend's columns (57-60).
std::optional<std::string> beddingFromLineation(const RecordView& r) {
  if (r.blank || !r.firstNonNumeric.empty()) return std::nullopt;
  double trend = r.value("lineation_trend"), dip = r.value("foliation_dip");
  if (trend == 0 || trend == dip) return std::nullopt;
  return "bedding dip read as " + shown(trend) + " (it is " + shown(dip) + ")";
}

RuleTest duplicate(Verdict v) {
  return [v](const RecordView& r) -> std::optional<std::string> {
    if (r.duplicateOf == 0) return std::nullopt;
    std::string first = "record " + std::to_string(r.duplicateOf);
    if (v == Verdict::Misreads) return "averaged with " + first + " (same name and step)";
    return "same name and step as " + first + ": only the first is kept";
  };
}

const std::vector<ReaderRules>& readerRules() {
  static const std::vector<ReaderRules> table = {
      {{"PmagPy", ""},
       {
           {Verdict::RejectsFile, blankLine},
           {Verdict::RejectsFile, nonNumeric},
           {Verdict::RejectsFile, levelAfterFirstCharacter},
           {Verdict::Misreads, duplicate(Verdict::Misreads)},
       }},
      {{"PuffinPlot", ""},
       {
           {Verdict::Drops, nonNumeric},
           {Verdict::RejectsFile, stepLetterAndWholeLevel},
       }},
      {{"Paleomagnetism.org",
        "takes every specimen as 10 cm3: moments it derives are right for 10 cm3 only"},
       {
           {Verdict::Drops, nonNumeric},
           {Verdict::Drops, [](const RecordView& r) { return notTwelve(r, "p1", "P1"); }},
           {Verdict::Drops, [](const RecordView& r) { return notTwelve(r, "p3", "P3"); }},
           {Verdict::Drops, duplicate(Verdict::Drops)},
           {Verdict::Misreads, beddingFromLineation},
       }},
  };
  return table;
}

RecordView viewOf(const std::string& text) {
  RecordView r;
  r.text = text;
  r.blank = text.find_first_not_of(' ') == std::string::npos;
  const std::vector<RecordField>& fields = recordFields();
  r.note = fieldText(text, recordField(RecordFieldId::Note));
  for (std::size_t i = 2; i < fields.size(); ++i) {
    std::string t = fieldText(text, fields[i]);
    std::optional<double> v = number(t);
    r.numbers[fields[i].name] = v;
    if (!v && r.firstNonNumeric.empty())
      r.firstNonNumeric = std::string(fields[i].name) + " \"" + t + "\"";
  }
  return r;
}

}  // namespace

const std::vector<Reader>& analysisReaders() {
  static const std::vector<Reader> readers = [] {
    std::vector<Reader> r;
    for (const ReaderRules& rr : readerRules()) r.push_back(rr.reader);
    return r;
  }();
  return readers;
}

std::vector<std::vector<ReaderVerdict>> checkRecords(const std::vector<std::string>& records) {
  std::vector<std::vector<ReaderVerdict>> out;
  std::map<std::string, int> firstOf;  // name and step, upper case, to the record number
  for (std::size_t n = 0; n < records.size(); ++n) {
    RecordView r = viewOf(records[n]);
    if (!r.blank) {
      std::string key =
          upper(fieldText(r.text, recordField(RecordFieldId::Name))) + "\n" + upper(r.note);
      auto [it, added] = firstOf.emplace(key, static_cast<int>(n + 1));
      if (!added) r.duplicateOf = it->second;
    }
    std::vector<ReaderVerdict> verdicts;
    for (const ReaderRules& reader : readerRules()) {
      // Every rule that applies is named; the most severe one is the verdict.
      ReaderVerdict v;
      for (const Rule& rule : reader.rules) {
        std::optional<std::string> why = rule.test(r);
        if (!why) continue;
        v.verdict = std::max(v.verdict, rule.verdict);
        v.how += (v.how.empty() ? "" : "; ") + *why;
      }
      verdicts.push_back(v);
    }
    out.push_back(std::move(verdicts));
  }
  return out;
}

}  // namespace tarvo
