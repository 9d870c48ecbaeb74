// The library as the page's worker calls it: a small C interface over the
// same functions the three programs run, so that the page's verdicts, report,
// explanation, design analysis and proposals are the programs' own.
//
// The worker writes the input's bytes as they are into a buffer held here (no
// re-encoding: bytes 128-255, CR LF and NUL reach the readers unchanged, and
// no second copy is made), then asks for each result in turn, so that the
// verdict shows before the slower parts are done.
// One input is held at a time; every call after fdw_load() concerns it.
// Each call leaves its bytes in the result (fdw_result_data/size), valid
// until the next call.
#include "attrs.h"
#include "design_writers.h"
#include "explain.h"
#include "explain_writers.h"
#include "failure.h"
#include "input.h"
#include "lint.h"
#include "program.h"
#include "propose.h"
#include "report.h"

#include <emscripten.h>

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tells the page how far the design analysis has come; posted from within
// the computation, which runs on the worker's own thread.
EM_JS(void, postProgress, (const char* what, double done, double total),
      { postMessage({progress : UTF8ToString(what), done : done, total : total}); });

struct session {
  std::string name; // the input's file name, as the page was given it
  std::unique_ptr<inputFile> input;
  // Its warnings, which both documents carry, as the programs tell them.
  std::optional<lintFindings> warnings;
  std::unique_ptr<explanation> explained;
  std::unique_ptr<designModel> model;
  std::optional<designAnalysis> design;
};

session current;
std::string incoming; // the next input's bytes, until fdw_load() reads them
std::string result;

void forget() {
  current.design.reset();
  current.model.reset();
  current.explained.reset();
  current.warnings.reset();
  current.input.reset();
}

// The writers write into an outputBuffer; the page wants the whole document.
template <class Write> void collect(Write write) {
  result.clear();
  outputBuffer out([](std::string_view bytes) { result.append(bytes); });
  write(out);
  out.flush();
}

// Runs `work`, and turns the failures a program would tell into the text it
// tells after "PROGRAM: " (the file's name, the line, the reason). Returns
// whether `work` ended normally.
template <class Work> bool guarded(Work work) {
  const auto why = attempt(work);
  if (why) {
    result = shownName(why->file().value_or(current.name)) + ": " + reasonOf(*why);
  }
  return !why;
}

// fdexplain's document holds every dependency; past this many the page gets
// the first lost ones only (the table could not show a million rows anyway),
// and a trace comes with its own dependency only.
constexpr std::size_t wholeDocumentUpTo = 5000;
constexpr std::size_t lostListedUpTo = 1000;

// fdexplain's JSON document for the current input, with every dependency or
// with those `listed` only.
void explainJson(const tracedDependency* traced,
                 std::optional<std::span<const std::size_t>> listed) {
  collect([&](outputBuffer& out) {
    jsonDocument document(out);
    document.add(current.name, *current.input, *current.explained, traced, listed,
                 &*current.warnings);
    tally seen;
    seen.add(*current.explained);
    document.finish(seen);
  });
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* fdw_result_data() { return result.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t fdw_result_size() { return result.size(); }

// Room for the `size` bytes of the next input, named `name`, for the caller
// to fill before it calls fdw_load(); 0, with the message in the result, when
// memory runs out. The previous input is dropped first, so that its memory
// serves the new one.
EMSCRIPTEN_KEEPALIVE char* fdw_input(std::size_t size, const char* name) {
  forget();
  current.name = name;
  const bool made = guarded([&] { incoming.resize(size); });
  return made ? incoming.data() : nullptr;
}

// Reads the bytes given through fdw_input() as every program does. Returns
// 1, or 0 with the programs' message in the result.
EMSCRIPTEN_KEEPALIVE int fdw_load() {
  const bool read = guarded([&] {
    current.input = std::make_unique<inputFile>(std::move(incoming));
    current.warnings = lint(*current.input);
  });
  incoming = std::string();
  if (!read) {
    forget();
  }
  return read ? 1 : 0;
}

// fdpreserve's verdict (1 preserved, 0 not), and in the result what its
// report holds after the input's bytes: one LF and the verdict line (the
// page puts the two together, so the input is not copied again here); -1
// with the message when memory runs out.
EMSCRIPTEN_KEEPALIVE int fdw_report() {
  bool verdict = false;
  const bool checked = guarded([&] {
    verdict = current.input->dependencies().isthat(current.input->schema());
    result = reportEnding(verdict);
  });
  return checked ? (verdict ? 1 : 0) : -1;
}

// fdexplain's analysis; its JSON document in the result (as `fdexplain --json`
// writes it, with the input's warnings), or past wholeDocumentUpTo
// dependencies the same document with the first lostListedUpTo lost ones
// only. Returns the number of dependencies.
EMSCRIPTEN_KEEPALIVE double fdw_explain() {
  current.explained = std::make_unique<explanation>(*current.input);
  const explanation& explained = *current.explained;
  const std::size_t count = explained.dependencyCount();
  if (count <= wholeDocumentUpTo) {
    explainJson(nullptr, std::nullopt);
  } else {
    std::vector<std::size_t> lost;
    for (std::size_t k = 0; k < count && lost.size() < lostListedUpTo; ++k) {
      if (!explained.stagedKeeps(k) || !explained.textbookKeeps(k)) {
        lost.push_back(k);
      }
    }
    explainJson(nullptr, lost);
  }
  return static_cast<double>(count);
}

// The trace of the dependency on `line`, as `fdexplain --json --trace LINE`
// writes it (past wholeDocumentUpTo dependencies, with that one alone in the
// list). Returns 0 when that line holds no dependency.
EMSCRIPTEN_KEEPALIVE int fdw_trace(long line) {
  const auto k = current.input->dependencyOnLine(line);
  if (!k) {
    return 0;
  }
  // Within the programs' limit: the page shows where the trace was cut.
  const tracedDependency traced{*k, traceLimit()};
  if (current.explained->dependencyCount() <= wholeDocumentUpTo) {
    explainJson(&traced, std::nullopt);
  } else {
    const std::size_t only[] = {*k};
    explainJson(&traced, only);
  }
  return 1;
}

// fddesign's analysis, its JSON document (as `fddesign --json` writes it,
// with the input's warnings) in the result.
EMSCRIPTEN_KEEPALIVE int fdw_design() {
  return guarded([&] {
    current.model = std::make_unique<designModel>(*current.input);
    const progressObserver progress = [](std::string_view what, std::size_t done,
                                         std::size_t total) {
      const std::string text(what);
      postProgress(text.c_str(), static_cast<double>(done), static_cast<double>(total));
    };
    current.design = analyse(*current.input, *current.model, 100, progress);
    collect([&](outputBuffer& out) {
      designJson document(out);
      document.add(current.name, *current.model, *current.design, &*current.warnings);
      document.finish();
    });
  });
}

// fddesign's proposal (0: 3NF, 1: BCNF): the file `fddesign --propose`
// writes, in the result. Returns fdpreserve's verdict on it (1 or 0), or -1
// with the message when a proposed name cannot be written.
EMSCRIPTEN_KEEPALIVE int fdw_propose(int bcnf, const char* outputName) {
  int verdict = -1;
  guarded([&] {
    auto made = propose(bcnf != 0 ? proposalKind::bcnf : proposalKind::third, *current.input,
                        *current.model, current.design->cover, current.design->keys, outputName);
    verdict = made.stagedPreserved ? 1 : 0;
    result = std::move(made.bytes);
  });
  return verdict;
}

} // extern "C"
