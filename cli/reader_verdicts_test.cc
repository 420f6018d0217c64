// The check against what the analysis programs were measured to do with each file of
// tests/data/readers/ (see the README there): file verdicts, the step each program makes of
// every note, and whether its directions are the record's own, field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/check_command.h"
#include "output/record_readers.h"

namespace tarvo {
namespace {

const std::string kData = std::string(TARVO_SOURCE_DIR) + "/tests/data/readers/";
// Positions of the two compared programs in each record's verdicts, in the file verdicts and in
// analysisReaders(). They must follow that order; position 1 is not compared here.
enum { Pmag = 0, Paleo = 2 };
constexpr double kSame = 0.1;  // the measurements' "reads it right", degrees

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parsed once, at the first call. The object lives until the program ends, which the test relies
// on when it keeps pointers to entries inside it.
const nlohmann::json& measured() {
  static const nlohmann::json j = nlohmann::json::parse(bytesOf(kData + "verdicts.json"));
  return j;
}

// The spellings are those of the measurements' step types. Other kinds give an empty string, which
// is also what the test makes of a null type.
std::string kindName(StepKind k) {
  switch (k) {
    case StepKind::Nrm:
      return "NRM";
    case StepKind::Af:
      return "AF";
    case StepKind::Thermal:
      return "T";
    default:
      return "";
  }
}

// A reader's measured directions against the predicted angles from the record's own.
void expectDirections(const nlohmann::json& diff, const ReaderVerdict& v,
                      const std::vector<const char*>& systems, const std::string& where) {
  // The same index picks the name and the predicted angle, so `systems` must list its names in the
  // order of `offDeg`.
  for (int s = 0; s < kReaderSystems; ++s) {
    const nlohmann::json& d = diff.at(systems[static_cast<std::size_t>(s)]);
    // Guards the dereference below. A failure returns from this helper only, and the calling test
    // goes on.
    ASSERT_TRUE(v.offDeg[static_cast<std::size_t>(s)]) << where << " system " << s;
    const double off = *v.offDeg[static_cast<std::size_t>(s)];
    // Both numbers must fall on the same side of the limit as well as lie close together: measured
    // 0.05 against predicted 0.15 fails here, though it passes the nearness check.
    EXPECT_EQ(d.get<double>() <= kSame, off <= kSame)
        << where << " " << systems[static_cast<std::size_t>(s)] << ": measured " << d
        << ", predicted " << off;
    EXPECT_NEAR(d.get<double>(), off, 0.25) << where << " " << systems[static_cast<std::size_t>(s)];
  }
}

// Measured file-level verdicts: rejects, reads every record right, or misreads some.
enum class FileKind { Rejects, ReadsRight, Misreads };

// A `rejectedAt` of 0 means that no line made the program reject the file. A dropped record counts
// like a misread one.
FileKind predictedKind(const FileVerdict& f) {
  if (f.rejectedAt > 0) return FileKind::Rejects;
  return f.misread + f.dropped == 0 ? FileKind::ReadsRight : FileKind::Misreads;
}

TEST(ReaderVerdicts, EveryMeasuredFileRecordAndDirection) {
  // Two verdicts are counted for each file, one per program, and compared as a tally after the
  // loop.
  int agree = 0, verdicts = 0;
  for (const auto& [name, file] : measured().at("files").items()) {
    SCOPED_TRACE(name);
    DataFileRecords lines = splitDataLines(bytesOf(kData + name));
    ASSERT_EQ(lines.error, "");
    ASSERT_EQ(lines.records.size(), file.at("lines").get<std::size_t>());
    // Indexed by record first and by program second.
    std::vector<std::vector<ReaderVerdict>> v = checkRecords(lines.records);
    std::vector<FileVerdict> f = fileVerdicts(v);

    // PmagPy: the whole file, then each line, as a row of its tables or given alone.
    const nlohmann::json& pm = file.at("pmagpy");
    const bool pmRejects = pm.at("file") == "rejects";
    EXPECT_EQ(f[Pmag].rejectedAt > 0, pmRejects) << f[Pmag].why;
    bool pmRight = !pmRejects;
    // Keyed by line number counted from 1. An averaged row names several lines, and each of them
    // then points to the same row.
    std::map<int, const nlohmann::json*> rowOf;
    if (pm.at("rows").is_array())
      for (const nlohmann::json& row : pm.at("rows"))
        for (int line : row.at("records")) rowOf[line] = &row;
    for (std::size_t n = 0; n < lines.records.size(); ++n) {
      const int line = static_cast<int>(n + 1);
      const ReaderVerdict& r = v[n][Pmag];
      const std::string where = "line " + std::to_string(line);
      const nlohmann::json* row = nullptr;
      if (pmRejects) {
        const nlohmann::json& alone = pm.at("each_record_alone").at(n);
        if (alone.is_null()) {
          EXPECT_EQ(r.verdict, Verdict::RejectsFile) << where;  // an empty line
          continue;
        }
        EXPECT_EQ(!alone.at("reads").get<bool>(), r.verdict == Verdict::RejectsFile)
            << where << ": " << r.how;
        // A line rejected even when given alone yields no step, so there is nothing further to
        // compare.
        if (r.verdict == Verdict::RejectsFile) continue;
        row = &alone;
      } else {
        auto it = rowOf.find(line);
        ASSERT_NE(it, rowOf.end()) << where;
        row = it->second;
      }
      EXPECT_EQ(row->at("step_type").is_null() ? "" : row->at("step_type").get<std::string>(),
                kindName(r.step.kind))
          << where;
      if (!row->at("level").is_null()) {
        EXPECT_NEAR(row->at("level"), r.step.level, 0.06) << where;
      }
      // Direction checks run only for entries that name their lines. A row made of several lines
      // is an average that matches no single record, so each of its lines must be predicted as
      // misread, and its angles are skipped.
      if (row->contains("records")) {
        const bool averaged = row->at("records").size() > 1;
        EXPECT_EQ(averaged, r.averagedWith != 0) << where;
        // One averaged row, or one angle above the limit further down, is enough to make the whole
        // file count as misread.
        pmRight = pmRight && !averaged;
        if (averaged) {
          EXPECT_EQ(r.verdict, Verdict::Misreads) << where;
          continue;
        }
        expectDirections(row->at("diff_deg"), r, {"specimen", "geographic", "tilt"}, where);
        for (const char* s : {"specimen", "geographic", "tilt"})
          pmRight = pmRight && row->at("diff_deg").at(s).get<double>() <= kSame;
      }
    }
    ++verdicts;
    FileKind pmKind = pmRejects ? FileKind::Rejects
                      : pmRight ? FileKind::ReadsRight
                                : FileKind::Misreads;
    // Adds 1 when the kinds match. The check after it reports a mismatch under the file's name,
    // while the tally shows the overall agreement.
    agree += pmKind == predictedKind(f[Pmag]);
    EXPECT_EQ(pmKind, predictedKind(f[Pmag]));

    // Paleomagnetism.org: the whole file, then each step it keeps, in line order.
    const nlohmann::json& pg = file.at("paleomagnetism_org_jr6");
    const bool pgRefuses = pg.at("file") == "refuses";
    EXPECT_EQ(f[Paleo].rejectedAt > 0, pgRefuses) << f[Paleo].why;
    bool pgRight = !pgRefuses;
    if (!pgRefuses) {
      std::vector<std::size_t> kept;
      for (std::size_t n = 0; n < lines.records.size(); ++n)
        if (!lines.records[n].empty()) kept.push_back(n);
      // Joins the steps of all specimens into one list. The pairing holds only if this order is
      // the order of the lines, which the comparison of step texts below checks.
      std::vector<const nlohmann::json*> steps;
      for (const nlohmann::json& s : pg.at("specimens"))
        for (const nlohmann::json& step : s.at("steps")) steps.push_back(&step);
      ASSERT_EQ(steps.size(), kept.size());
      for (std::size_t i = 0; i < kept.size(); ++i) {
        const ReaderVerdict& r = v[kept[i]][Paleo];
        const std::string where = "line " + std::to_string(kept[i] + 1);
        EXPECT_EQ(r.step.kind, StepKind::Text) << where;
        EXPECT_EQ(steps[i]->at("step").get<std::string>(), r.step.text) << where;
        // Where the measurement matched no line (its count skips empty lines), no angles.
        if (steps[i]->at("diff_deg").is_null()) continue;
        // The third system goes by another name in this program's measurements but fills the same
        // place in `offDeg`.
        expectDirections(steps[i]->at("diff_deg"), r, {"specimen", "geographic", "tectonic"},
                         where);
        for (const char* s : {"specimen", "geographic", "tectonic"})
          pgRight = pgRight && steps[i]->at("diff_deg").at(s).get<double>() <= kSame;
      }
    }
    ++verdicts;
    FileKind pgKind = pgRefuses ? FileKind::Rejects
                      : pgRight ? FileKind::ReadsRight
                                : FileKind::Misreads;
    agree += pgKind == predictedKind(f[Paleo]);
    EXPECT_EQ(pgKind, predictedKind(f[Paleo]));

    // The command says the same, and every file here trips some program.
    std::ostringstream out, err;
    // Status 1 is expected for each file, also when one of the two programs compared here reads it
    // right.
    EXPECT_EQ(runCheckCommand({kData + name}, out, err), 1) << err.str();
    for (int k : {Pmag, Paleo}) {
      const std::string& reader = analysisReaders()[static_cast<std::size_t>(k)].name;
      std::string said = predictedKind(f[k]) == FileKind::Rejects ? "rejects the whole file (line "
                         : predictedKind(f[k]) == FileKind::ReadsRight ? "reads every record right"
                                                                       : "misreads ";
      // The leading line break and two spaces tie the match to the start of a report line, with
      // the name padded to 20 columns. A name must not be longer than that, as the subtraction is
      // unsigned and would wrap.
      EXPECT_NE(out.str().find("\n  " + reader + std::string(20 - reader.size(), ' ') + said),
                std::string::npos)
          << reader << "\n"
          << out.str();
    }
  }
  EXPECT_EQ(agree, verdicts);
  std::cout << "file-level verdicts agreeing with the measurements: " << agree << " of " << verdicts
            << "\n";
}

}  // namespace
}  // namespace tarvo
