// The geological-file lookup against a plain buffered read of the same file, in one run:
// a lookup that finds nothing reads every record, so its time per record is what the
// search adds to reading. Prints both and their ratio beside the target.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "files/geological_file.h"

namespace {

constexpr int kRecords = 100000;
constexpr double kTargetRatio = 2.0;

std::string g_path;

// A header and kRecords - 1 samples whose keys stand in no specimen name searched here.
void writeFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string header(50, ' ');
  header += " 12 90 12  0  \r\n";
  out << header;
  char rec[80];
  for (int n = 2; n <= kRecords; ++n) {
    std::snprintf(rec, sizeof rec, "K%-11d  30  40B   12  34  56  78  F   10  20  30  40        ",
                  n);
    out.write(rec, 64);
  }
}

void Lookup(benchmark::State& state) {
  int fd = ::open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) benchmark::DoNotOptimize(tarvo::searchGeoFile(fd, "NOSUCHNAME"));
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// What any program reading the records would do: 64 bytes at a time through stdio's buffer,
// each record looked at once.
void PlainScan(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* f = std::fopen(g_path.c_str(), "rb");
    char rec[tarvo::kGeoRecordSize];
    unsigned sum = 0;
    while (std::fread(rec, sizeof rec, 1, f) == 1) sum += static_cast<unsigned char>(rec[0]);
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the summary.
class Recorder : public benchmark::ConsoleReporter {
 public:
  // Plain text, so bench/run.sh can read the summary.
  Recorder() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0)
        perRecordNs[r.run_name.function_name] =
            r.real_accumulated_time / static_cast<double>(r.iterations) / kRecords * 1e9;
  }
  std::map<std::string, double> perRecordNs;
};

}  // namespace

int main(int argc, char** argv) {
  g_path = (std::filesystem::temp_directory_path() /
            ("tarvo-bench-" + std::to_string(::getpid()) + ".GED"))
               .string();
  writeFile(g_path);
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  std::filesystem::remove(g_path);
  double lookup = recorder.perRecordNs["Lookup"];
  double plain = recorder.perRecordNs["PlainScan"];
  if (lookup <= 0 || plain <= 0) return 1;
  std::printf("geological lookup  %.1f ns/record, plain buffered scan %.1f ns/record\n", lookup,
              plain);
  std::printf("lookup / plain scan %.2f x (target <= %.1f x): %s\n", lookup / plain, kTargetRatio,
              lookup / plain <= kTargetRatio ? "ok" : "MISSED");
  return 0;
}
