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
//
// A table of data (CSV) is held apart from it, so that a table looked at
// leaves the input checked as it is: fdw_table() takes its bytes,
// fdw_table_read() reads them, fdw_discover() finds its dependencies and
// keys as fddiscover does, fdw_discovered_input() writes the input they make.
#include "attrs.h"
#include "column_names.h"
#include "csv_table.h"
#include "design_model.h"
#include "design_writers.h"
#include "discover.h"
#include "discovery_writers.h"
#include "explain.h"
#include "explain_writers.h"
#include "failure.h"
#include "input.h"
#include "json.h"
#include "lint.h"
#include "oracle.h"
#include "program.h"
#include "propose.h"
#include "question_writers.h"
#include "questions.h"
#include "relat.h"
#include "report.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
  // The closures of the textbook trace, made on the first one asked for:
  // the dependencies as given, over the model's ids.
  std::unique_ptr<closureOracle> oracle;
  std::unordered_map<std::string_view, nameId> idOf; // into the model's names
  std::unique_ptr<closureQuestions> questions;       // the closure calculator's
  std::optional<proposal> made;                      // the last proposal made
};

session current;

// The table of data, from fdw_table() on: its bytes as given, the table read
// from them with the last options, and what the last search found in it.
struct tableSession {
  std::string name;
  std::string bytes;
  std::optional<csvTable> read;
  std::optional<writableNames> names;
  std::optional<discovery> found;
};

tableSession table;
std::string incoming; // the next input's bytes, until fdw_load() reads them
std::string result;

void forget() {
  current.questions.reset();
  current.made.reset();
  current.idOf.clear();
  current.oracle.reset();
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
template <class Work> bool guarded(Work work, const std::string& name = current.name) {
  const auto why = attempt(work);
  if (why) {
    result = shownName(why->file().value_or(name)) + ": " + reasonOf(*why);
  }
  return !why;
}

// The rows left out of a table that are listed; the rest are counted.
constexpr std::size_t skippedListed = 20;

// What the writers of a discovery take, for the table's last search.
discoveryReport tableReport() {
  return discoveryReport{table.name, table.read->table.rows, *table.names, *table.found, true};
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

// The model and the closures over the input's dependencies, made once.
closureOracle& oracle() {
  if (!current.model) {
    current.model = std::make_unique<designModel>(*current.input);
  }
  if (!current.oracle) {
    const designModel& model = *current.model;
    current.oracle = std::make_unique<closureOracle>(model.groupLeft(), model.groupRight(),
                                                     model.nameCount(), model.components());
    for (nameId id = 0; id < model.nameCount(); ++id) {
      current.idOf.emplace(model.name(id), id);
    }
  }
  return *current.oracle;
}

// The model's ids of the names of one side of dependency k (0 left, 1 right).
std::vector<nameId> sideIds(std::size_t k, int side) {
  const relat& dependencies = current.input->dependencies();
  std::vector<nameId> ids;
  for (const nameId id : dependencies.deps[side][k]) {
    ids.push_back(current.idOf.at(dependencies.names.name(id)));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void putIdNames(jsonWriter& json, std::vector<nameId> ids) {
  current.model->sortByName(ids);
  json.beginArray();
  for (const nameId id : ids) {
    json.string(current.model->name(id));
  }
  json.endArray();
}

// Whether sorted `part` lies within sorted `whole`.
bool within(const std::vector<nameId>& part, const std::vector<nameId>& whole) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

// The textbook test for dependency k, X -> Y, step by step: Z starts as X;
// each component R in turn adds closure(Z ∩ R) ∩ R; rounds through the
// components go on until Z holds Y or a round adds nothing. At most
// `shownSteps` steps are written; the rest are counted.
constexpr std::size_t shownSteps = 2000;

void textbookSteps(jsonWriter& json, std::size_t k) {
  closureOracle& closures = oracle();
  const std::vector<nameId> goal = sideIds(k, 1);
  std::vector<nameId> z = sideIds(k, 0);
  json.key("start");
  putIdNames(json, z);
  json.key("steps");
  json.beginArray();
  const auto& components = current.model->components();
  std::size_t written = 0;
  std::size_t leftOut = 0;
  bool grew = true;
  for (std::size_t round = 1; grew && !within(goal, z); ++round) {
    grew = false;
    for (std::size_t c = 0; c < components.size() && !within(goal, z); ++c) {
      std::vector<nameId> slice;
      std::set_intersection(z.begin(), z.end(), components[c].begin(), components[c].end(),
                            std::back_inserter(slice));
      std::vector<nameId> added;
      const std::vector<nameId> kept = closures.closureWithin(c, slice);
      std::set_difference(kept.begin(), kept.end(), z.begin(), z.end(), std::back_inserter(added));
      if (written == shownSteps) {
        ++leftOut;
      } else {
        ++written;
        json.beginObject();
        json.key("round");
        json.number(round);
        json.key("component");
        json.number(c + 1);
        json.key("slice");
        putIdNames(json, slice);
        json.key("added");
        putIdNames(json, added);
        json.endObject();
      }
      if (!added.empty()) {
        grew = true;
        std::vector<nameId> grown;
        std::set_union(z.begin(), z.end(), added.begin(), added.end(), std::back_inserter(grown));
        z = std::move(grown);
      }
    }
  }
  json.endArray();
  json.key("leftOut");
  json.number(leftOut);
  json.key("reached");
  putIdNames(json, z);
  std::vector<nameId> missing;
  std::set_difference(goal.begin(), goal.end(), z.begin(), z.end(), std::back_inserter(missing));
  json.key("missing");
  putIdNames(json, missing);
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

// The textbook test's trace for the dependency on `line`, as a JSON object
// {"line", "start", "steps": [{"round", "component", "slice", "added"}],
// "leftOut", "reached", "missing"}. Returns 0 when that line holds no
// dependency, -1 with the message when memory runs out.
EMSCRIPTEN_KEEPALIVE int fdw_textbook_trace(long line) {
  const auto k = current.input->dependencyOnLine(line);
  if (!k) {
    return 0;
  }
  const bool traced = guarded([&] {
    collect([&](outputBuffer& out) {
      jsonWriter json(out);
      json.beginObject();
      json.key("line");
      json.number(static_cast<unsigned long long>(line));
      textbookSteps(json, *k);
      json.endObject();
    });
  });
  return traced ? 1 : -1;
}

// The closure calculator: closure(X) of the names `typed` (separated by
// ",", as on a component line) under the input's dependencies, with the
// steps that make it (a group of dependencies with one left side firing, the
// names it added), and whether X is a key of U: {"closure": {"of", "names",
// "steps": [{"left", "right", "added"}], "superkey", "key"}} in the result,
// sets in byte order. Returns 1, or 0 with the reason (a name that is not in
// U, say) in the result.
EMSCRIPTEN_KEEPALIVE int fdw_closure(const char* typed) {
  const auto why = attempt([&] {
    if (!current.model) {
      current.model = std::make_unique<designModel>(*current.input);
    }
    if (!current.questions) {
      current.questions = std::make_unique<closureQuestions>(*current.model);
    }
    const closureAnswer answer = current.questions->closure(namesOf(*current.model, typed));
    collect([&](outputBuffer& out) {
      jsonWriter json(out);
      json.beginObject();
      json.key("closure");
      putJsonClosure(json, *current.model, answer);
      json.endObject();
    });
  });
  if (why) {
    result = reasonOf(*why);
    return 0;
  }
  return 1;
}

// fddesign's analysis, its JSON document (as `fddesign --json` writes it,
// with the input's warnings) in the result.
EMSCRIPTEN_KEEPALIVE int fdw_design() {
  const bool analysed = guarded([&] {
    current.model = std::make_unique<designModel>(*current.input);
    const progressObserver progress = [](std::string_view what, std::size_t done,
                                         std::size_t total) {
      const std::string text(what);
      postProgress(text.c_str(), static_cast<double>(done), static_cast<double>(total));
    };
    current.design = analyse(*current.input, *current.model, 100, progress);
    collect([&](outputBuffer& out) {
      designJson document(out);
      document.add(current.name, *current.model, *current.design, nullptr, &*current.warnings);
      document.finish();
    });
  });
  return analysed ? 1 : 0;
}

// fddesign's proposal (0: 3NF, 1: BCNF): the file `fddesign --propose`
// writes, in the result. Returns fdpreserve's verdict on it (1 or 0), or -1
// with the message when it is not made (a proposed name that cannot be
// written, a cover that is undecided). The proposal is kept for the two
// calls below.
EMSCRIPTEN_KEEPALIVE int fdw_propose(int bcnf, const char* outputName) {
  int verdict = -1;
  current.made.reset();
  guarded([&] {
    const designAnalysis& design = *current.design;
    const reducedCover cover{design.cover, design.coverBudget, design.splitIds, design.splitLimit};
    auto made = propose(bcnf != 0 ? proposalKind::bcnf : proposalKind::third, *current.input,
                        *current.model, cover, design.keys, outputName);
    verdict = made.stagedPreserved ? 1 : 0;
    result = made.bytes;
    current.made = std::move(made);
  });
  return verdict;
}

// The dependencies of the input that the textbook test loses on the last
// proposal, as a JSON list of {"line", "text"} objects, in the result.
EMSCRIPTEN_KEEPALIVE int fdw_proposal_lost() {
  const bool written = guarded([&] {
    collect([&](outputBuffer& out) {
      jsonWriter json(out);
      json.beginArray();
      for (const std::size_t k : current.made->textbookLost) {
        const long line = current.input->lineOf(k);
        json.beginObject();
        json.key("line");
        json.number(static_cast<unsigned long long>(line));
        json.key("text");
        json.string(current.input->lineText(line));
        json.endObject();
      }
      json.endArray();
    });
  });
  return written ? 1 : 0;
}

// fddesign's analysis of the last proposal, read as an input named
// `outputName`: its JSON document (as `fddesign --json OUTPUT` writes it) in
// the result. Returns 0 without it past wholeDocumentUpTo dependencies,
// where the page names the proposal's components without their keys.
EMSCRIPTEN_KEEPALIVE int fdw_proposal_design(const char* outputName) {
  if (current.input->dependencies().dependencyCount() > wholeDocumentUpTo) {
    return 0;
  }
  return guarded([&] {
    const inputFile proposed(current.made->bytes);
    const designModel model(proposed);
    const designAnalysis analysis = analyse(proposed, model, 100);
    collect([&](outputBuffer& out) {
      designJson document(out);
      document.add(outputName, model, analysis);
      document.finish();
    });
  })
             ? 1
             : -1;
}

// Room for the `size` bytes of a table of data named `name`, for the caller
// to fill before it calls fdw_table_read(); 0, with the message in the
// result, when memory runs out. The table before is dropped first.
EMSCRIPTEN_KEEPALIVE char* fdw_table(std::size_t size, const char* name) {
  table = tableSession{};
  table.name = name;
  const bool made = guarded([&] { table.bytes.resize(size); }, table.name);
  return made ? table.bytes.data() : nullptr;
}

// Reads the table as fddiscover does with these options (the separator's
// byte, whether the first row names the columns, whether a row with the
// wrong number of fields is left out). Its shape in the result: {"rows",
// "columns": [the names as the table gives them], "skipped": [{"line",
// "message"}] (the first skippedListed rows left out), "skippedCount"}.
// Returns 1, or 0 with fddiscover's message (after "fddiscover: ").
EMSCRIPTEN_KEEPALIVE int fdw_table_read(int separator, int header, int skipBadRows) {
  table.found.reset();
  table.names.reset();
  table.read.reset();
  csvOptions options;
  options.separator = static_cast<char>(separator);
  options.header = header != 0;
  options.skipBadRows = skipBadRows != 0;
  const bool read = guarded([&] { table.read = readCsvTable(table.bytes, options); }, table.name);
  if (!read) {
    return 0;
  }
  const csvTable& held = *table.read;
  collect([&](outputBuffer& out) {
    jsonWriter json(out);
    json.beginObject();
    json.key("rows");
    json.number(held.table.rows);
    json.key("columns");
    json.strings(held.table.columns);
    json.key("skipped");
    json.beginArray();
    for (std::size_t k = 0; k < std::min(skippedListed, held.skipped.size()); ++k) {
      json.beginObject();
      json.key("line");
      json.number(static_cast<unsigned long long>(held.skipped[k].line));
      json.key("message");
      json.string(held.skipped[k].message);
      json.endObject();
    }
    json.endArray();
    json.key("skippedCount");
    json.number(held.skipped.size());
    json.endObject();
  });
  return 1;
}

// Every minimal dependency and key of the table last read, found within
// `seconds`: fddiscover's JSON document (`fddiscover --json --keys`) in the
// result, whose "complete" and "completeUpTo" say what a search cut short
// holds. Returns 1, or 0 with the message when memory runs out.
EMSCRIPTEN_KEEPALIVE int fdw_discover(double seconds) {
  discoveryOptions options;
  options.keys = true;
  options.timeLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
  options.progress = [](std::string_view what, std::size_t count) {
    const std::string text(what);
    postProgress(text.c_str(), static_cast<double>(count), 0);
  };
  const bool found = guarded(
      [&] {
        table.names = writableNamesOf(table.read->table.columns);
        table.found = discoverDependencies(table.read->table, options);
        collect([&](outputBuffer& out) { writeDiscoveryJson(out, tableReport()); });
      },
      table.name);
  return found ? 1 : 0;
}

// The input file of the last search, as fddiscover writes it (one
// dependency a line), in the result.
EMSCRIPTEN_KEEPALIVE void fdw_discovered_input() {
  collect([&](outputBuffer& out) { writeDiscoveredInput(out, tableReport(), false); });
}

} // extern "C"
