// Benchmarks of fdpreserve on the tiers that fdgen makes, each in its
// preserving ("true") and its not-preserving ("false") kind:
// - WholeRun: the built program as a whole process, start-up, reading, the
//   check and the report included; wall time, and the peak resident memory of
//   the process as the counter peak_MiB.
// - Check: relat::isthat alone, on a model read beforehand.
// - Reference: the step-by-step reference model, on the tiers where it ends
//   within a minute.
// - Scale/PROGRAM/SHAPE/COMPONENTS/KIND: whole runs of fdpreserve and of
//   fdexplain (text output, discarded) on fdgen's shapes of 1,000 to 16,000
//   small components, timed and measured as WholeRun is. Only these run with
//   --benchmark_filter=^Scale/ (or ^Scale/fdexplain/, ^Scale/.*/1000/, ...).
// - Design/TIER, Design/SHAPE/4000 and Design/SHAPE/1000: whole runs of
//   fddesign's analysis (text output, discarded) on the discovered, profiled
//   and textbook tiers, on the first four shapes at 4,000 components and on
//   the lost warehouse, the small chain and the strays at 1,000, timed and
//   measured as WholeRun is.
// Every run also checks the verdict that the input was made to have:
// fdpreserve's verdict line, and fdexplain's exit status (0 or 1); fddesign's
// runs check that it analysed its input (status 0).
#include "input.h"
#include "reference.h"
#include "scratch_folder.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path folder = makeScratchFolder("fdpreserve-bench");
  return folder;
}

// Runs `program` with `args`, standard output to `out` (or /dev/null), and
// returns the exit status; `usage` receives the child's resource use.
int runChild(const std::vector<std::string>& args, const fs::path& out, rusage& usage) {
  const pid_t child = fork();
  if (child == 0) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
        std::freopen("/dev/null", "w", stderr) == nullptr) {
      _exit(127);
    }
    std::vector<char*> argv;
    for (const auto& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  wait4(child, &status, 0, &usage);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The input of a tier and kind, made once per benchmark run with seed 1.
const fs::path& inputFor(const std::string& tier, const std::string& kind) {
  static std::map<std::string, fs::path> made;
  auto& path = made[tier + "." + kind];
  if (path.empty()) {
    path = scratch() / (tier + "." + kind + ".txt");
    rusage usage{};
    if (runChild({FDGEN_EXE, tier, kind, "1"}, path, usage) != 0) {
      std::abort();
    }
  }
  return path;
}

std::string lastLine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string all = bytes.str();
  all.pop_back();
  return all.substr(all.rfind('\n') + 1);
}

// One run of `args`, started through peakrun, whose own figures for the
// program leave out this process's start of the child and this process's
// memory. Sets the iteration's time, raises `peakKiB` to the program's peak,
// and returns the program's exit status (-1 when no time was measured).
int measuredRun(benchmark::State& state, const std::vector<std::string>& args, long& peakKiB) {
  const auto figures = scratch() / "figures.txt";
  std::vector<std::string> command = {PEAKRUN_EXE};
  command.insert(command.end(), args.begin(), args.end());
  rusage usage{};
  const int status = runChild(command, figures, usage);
  long long wallNs = 0;
  long programKiB = 0;
  std::ifstream(figures) >> wallNs >> programKiB;
  state.SetIterationTime(static_cast<double>(wallNs) / 1e9);
  peakKiB = std::max(peakKiB, programKiB);
  return wallNs > 0 ? status : -1;
}

const std::string& verdictLine(const std::string& kind) {
  static const std::string preserving = "f\xFCgg\xF6seg\xF6rz\xF6";
  static const std::string lost = "nem " + preserving;
  return kind == "true" ? preserving : lost;
}

void WholeRun(benchmark::State& state, const std::string& tier, const std::string& kind) {
  const auto& input = inputFor(tier, kind);
  const auto report = scratch() / "report.txt";
  long peakKiB = 0;
  for (auto _ : state) {
    if (measuredRun(state, {FDPRESERVE_EXE, input.string(), report.string()}, peakKiB) != 0 ||
        lastLine(report) != verdictLine(kind)) {
      state.SkipWithError("wrong status or verdict");
      break;
    }
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

// The input of a shape, size and kind, made with seed 1. Only the latest is
// kept, as they reach 10 MB each; the runs of both programs on one input are
// registered one after the other, so that each input is made once.
const fs::path& shapeInput(const std::string& shape, int components, const std::string& kind) {
  static const fs::path path = scratch() / "shape.txt";
  static std::string madeFor;
  const std::string wanted = shape + "/" + std::to_string(components) + "/" + kind;
  if (madeFor != wanted) {
    rusage usage{};
    if (runChild({FDGEN_EXE, shape, kind, "1", std::to_string(components)}, path, usage) != 0) {
      std::abort();
    }
    madeFor = wanted;
  }
  return path;
}

void Scale(benchmark::State& state, const std::string& program, const std::string& shape,
           int components, const std::string& kind) {
  const auto& input = shapeInput(shape, components, kind);
  const auto report = scratch() / "report.txt";
  long peakKiB = 0;
  for (auto _ : state) {
    bool right = false;
    if (program == "fdpreserve") {
      right = measuredRun(state, {FDPRESERVE_EXE, input.string(), report.string()}, peakKiB) == 0 &&
              lastLine(report) == verdictLine(kind);
    } else {
      right =
          measuredRun(state, {FDEXPLAIN_EXE, input.string()}, peakKiB) == (kind == "true" ? 0 : 1);
    }
    if (!right) {
      state.SkipWithError("wrong status or verdict");
      break;
    }
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

// One input to fddesign: a tier (`components` 0) or a shape.
void Design(benchmark::State& state, const std::string& tier, int components) {
  const fs::path input =
      components == 0 ? inputFor(tier, "true") : shapeInput(tier, components, "true");
  long peakKiB = 0;
  for (auto _ : state) {
    if (measuredRun(state, {FDDESIGN_EXE, input.string()}, peakKiB) != 0) {
      state.SkipWithError("fddesign did not analyse its input");
      break;
    }
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

struct readModel {
  explicit readModel(const fs::path& file) : readModel(std::ifstream(file)) {}
  attrs schema;
  relat dependencies;

private:
  explicit readModel(std::ifstream&& in) : readModel(readInput(in)) {}
  explicit readModel(inputModel read)
      : schema(std::move(read.schema)), dependencies(std::move(read.dependencies)) {}
};

void Check(benchmark::State& state, const std::string& tier, const std::string& kind) {
  const readModel m(inputFor(tier, kind));
  for (auto _ : state) {
    const bool verdict = m.dependencies.isthat(m.schema);
    benchmark::DoNotOptimize(verdict);
    if (verdict != (kind == "true")) {
      state.SkipWithError("wrong verdict");
      break;
    }
  }
}

void Reference(benchmark::State& state, const std::string& tier, const std::string& kind) {
  const readModel m(inputFor(tier, kind));
  for (auto _ : state) {
    const bool verdict = referenceVerdict(m.dependencies, m.schema);
    benchmark::DoNotOptimize(verdict);
    if (verdict != (kind == "true")) {
      state.SkipWithError("wrong verdict");
      break;
    }
  }
}

void registerAll() {
  for (const char* tier : {"textbook", "medium", "large", "crossing", "discovered"}) {
    for (const char* kind : {"true", "false"}) {
      const std::string suffix = std::string(tier) + "/" + kind;
      benchmark::RegisterBenchmark(("WholeRun/" + suffix).c_str(), WholeRun, tier, kind)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Check/" + suffix).c_str(), Check, tier, kind)
          ->Unit(benchmark::kMillisecond);
      if (std::string(tier) == "textbook" || std::string(tier) == "medium") {
        benchmark::RegisterBenchmark(("Reference/" + suffix).c_str(), Reference, tier, kind)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(std::string(tier) == "medium" ? 1 : 10);
      }
    }
  }
  // No Check or Reference here: the reference model would take days, and
  // the whole runs are what the shapes are for.
  for (const char* shape : {"warehouse", "lost-warehouse", "forward-chain", "reverse-chain",
                            "small-chain", "orphans", "strays"}) {
    for (const int components : {1000, 2000, 4000, 8000, 16000}) {
      for (const char* kind : {"true", "false"}) {
        for (const char* program : {"fdpreserve", "fdexplain"}) {
          const std::string name = std::string("Scale/") + program + "/" + shape + "/" +
                                   std::to_string(components) + "/" + kind;
          benchmark::RegisterBenchmark(name.c_str(), Scale, program, shape, components, kind)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
  for (const char* tier : {"discovered", "profiled", "textbook"}) {
    benchmark::RegisterBenchmark((std::string("Design/") + tier).c_str(), Design, tier, 0)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* shape : {"warehouse", "forward-chain", "reverse-chain", "orphans"}) {
    benchmark::RegisterBenchmark((std::string("Design/") + shape + "/4000").c_str(), Design, shape,
                                 4000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // The shapes made for fddesign's scaling, at a size that it analyses
  // today in seconds.
  for (const char* shape : {"lost-warehouse", "small-chain", "strays"}) {
    benchmark::RegisterBenchmark((std::string("Design/") + shape + "/1000").c_str(), Design, shape,
                                 1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

} // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(scratch());
  return 0;
}
