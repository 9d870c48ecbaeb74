// The search alternates between two phases, as long as each pays:
// - sampling: pairs of rows near each other in a column's clusters are
//   compared, and each new agree set rules candidates out;
// - checking: the candidates of one size are checked against the data, and
//   the pair of rows behind every one that fails goes back as an agree set.
// The candidates are the minimal left sides that no agree set rules out;
// checked level by level, the smaller ones first, every failure is replaced
// by larger ones, and what holds stays, so that the sizes below the current
// one are whole at every moment and the search can stop cleanly there.
//
// On a wide table the candidates that the agree sets leave can be far too
// many to hold. When they outgrow a budget, the candidates are kept only up
// to a horizon a little past the size being checked, rebuilt from every agree
// set learned whenever the checks reach it, and sampling stops: from then on
// only the pairs behind failed candidates are learned.
#include "discover.h"
#include "discover_budget.h"

#include "agree_sets.h"
#include "candidate_cover.h"
#include "pair_sampler.h"
#include "row_store.h"
#include "validator.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// Sampling goes on while a window finds a new agree set in at least this
// share of the pairs it compares, and resumes after a level of checks in
// which at least this share of the candidates failed, as long as it has not
// read more codes than the checks have.
constexpr double worthwhile = 0.01;
// The prefix tree of candidates is kept whole up to this many nodes (some
// tens of MiB).
constexpr std::size_t defaultBudget = std::size_t{1} << 20;
// Candidates checked by one thread at a time.
constexpr std::size_t chunk = 16;

using clock_type = std::chrono::steady_clock;

class search {
public:
  search(const codedTable& table, const discoveryOptions& options, std::size_t nodeBudget)
      : options_(options), nodeBudget_(nodeBudget), store_(table),
        sets_(wordsFor(store_.columns())), sampler_(store_),
        equalRows_(options.keys && store_.hasEqualRows()),
        rights_(store_.columns() + (options.keys && !equalRows_ ? 1 : 0)),
        horizon_(options.maxLeft.value_or(store_.columns())),
        cover_(store_.columns(), rights_, options.maxLeft) {
    if (options.timeLimit) {
      deadline_ = clock_type::now() + *options.timeLimit;
    }
  }

  discovery run();

private:
  bool stopped() {
    if (!stopped_ && deadline_ && clock_type::now() >= *deadline_) {
      stopped_ = true;
    }
    return stopped_;
  }
  void report(std::string_view what, std::size_t count) const {
    if (options_.progress) {
      options_.progress(what, count);
    }
  }
  // Samples window by window, each one's agree sets taken into the
  // candidates at once, while the windows find new agree sets in at least
  // `efficiency` of the pairs they compare, and, when `balanced`, while
  // the sampling has read fewer codes than the checks.
  void sample(std::size_t next, double efficiency, bool balanced);
  // Takes the agree sets learned since last time into the candidates, the
  // largest first (a smaller one then often rules out nothing new). When
  // the candidates outgrow the budget, they are rebuilt up to a horizon past
  // `next`, the size to check next.
  void ruleOut(std::size_t next);
  // Rebuilds the candidates up to `horizon` from every agree set learned.
  void rebuild(std::size_t horizon);
  // Checks `candidates`; false when stopped before all were checked.
  bool check(std::vector<checkedCandidate>& candidates);
  // What is known: the candidates up to `limit` columns, or all.
  discovery answer(std::size_t limit, bool complete) const;
  // What a search stopped before settling the empty left side knows.
  discovery constantsOnly() const;

  const discoveryOptions& options_;
  std::size_t nodeBudget_;
  std::optional<clock_type::time_point> deadline_;
  bool stopped_ = false;
  std::function<bool()> stop_ = [this] { return stopped(); };
  rowStore store_;
  agreeSets sets_;
  pairSampler sampler_;
  bool equalRows_;
  std::size_t rights_;
  // Candidates are kept up to this size; below the table's width or the
  // bound asked for once the budget was outgrown.
  std::size_t horizon_;
  bool bounded_ = false;
  candidateCover cover_;
  std::size_t compared_ = 0;
  std::size_t checked_ = 0;
  // Codes read by the checks so far.
  std::size_t checkWork_ = 0;
};

void search::sample(std::size_t next, double efficiency, bool balanced) {
  while (!bounded_ && !stopped() && !(balanced && compared_ * store_.columns() > checkWork_)) {
    const std::size_t compared = sampler_.sampleWindow(sets_, efficiency);
    if (compared == 0) {
      break;
    }
    compared_ += compared;
    report("pairs of rows compared", compared_);
    ruleOut(next);
  }
}

// The places of the pool's sets, those of more columns first, equal sizes in
// the pool's order.
std::vector<std::size_t> largestFirst(const setPool& pool) {
  std::vector<std::size_t> order(pool.size());
  std::vector<std::size_t> size(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    order[i] = i;
    size[i] = columnCount(pool[i]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return size[x] > size[y]; });
  return order;
}

void search::ruleOut(std::size_t next) {
  const setPool fresh = sets_.takeFresh();
  for (const std::size_t i : largestFirst(fresh)) {
    if (stopped()) {
      return;
    }
    cover_.ruleOut(fresh[i], stop_);
    if (!bounded_ && cover_.nodeCount() > nodeBudget_) {
      bounded_ = true;
      rebuild(std::min(horizon_, next + 2));
      return;
    }
  }
}

void search::rebuild(std::size_t horizon) {
  // Built aside: one cut short by the time limit would hold candidates that
  // some agree set rules out, while the old one still holds the sizes
  // checked.
  candidateCover rebuilt(store_.columns(), rights_, horizon);
  const setPool& all = sets_.all();
  for (const std::size_t i : largestFirst(all)) {
    if (stopped()) {
      return;
    }
    rebuilt.ruleOut(all[i], stop_);
  }
  horizon_ = horizon;
  cover_ = std::move(rebuilt);
  sets_.dropFresh();
}

bool search::check(std::vector<checkedCandidate>& candidates) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halted{false};
  std::atomic<std::size_t> work{0};
  const auto checkSome = [&](bool caller) {
    validator checker(store_);
    for (std::size_t from = next.fetch_add(chunk); from < candidates.size() && !halted;
         from = next.fetch_add(chunk)) {
      const std::size_t to = std::min(candidates.size(), from + chunk);
      for (std::size_t i = from; i < to; ++i) {
        checker.check(candidates[i]);
      }
      if (to < candidates.size() && deadline_ && clock_type::now() >= *deadline_) {
        halted = true;
      }
      if (caller && from % 4096 == 0) {
        report("candidates checked", checked_ + from);
      }
    }
    work += checker.work();
  };
  const unsigned helpers = candidates.size() > chunk ? std::max(options_.threads, 1U) - 1 : 0;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (unsigned t = 0; t < helpers; ++t) {
    threads.emplace_back(checkSome, false);
  }
  checkSome(true);
  for (auto& thread : threads) {
    thread.join();
  }
  checkWork_ += work;
  if (halted) {
    stopped_ = true;
    return false;
  }
  checked_ += candidates.size();
  report("candidates checked", checked_);
  return true;
}

discovery search::run() {
  // Each column's first window only: until the checks show what is
  // missing, they are cheaper than more sampling.
  sample(0, 2.0, false);
  // The largest size whose candidates are all checked and hold.
  std::optional<std::size_t> whole;
  for (std::size_t size = 0; !stopped(); ++size) {
    if (size > cover_.largest()) {
      if (!cover_.cut()) {
        return answer(store_.columns(), true);
      }
      if (horizon_ >= options_.maxLeft.value_or(store_.columns())) {
        return answer(horizon_, false);
      }
      // Candidates past the horizon were left out: the next size's come
      // back from the agree sets, and this size is checked again.
      rebuild(horizon_ + 1);
      --size;
      continue;
    }
    std::vector<checkedCandidate> candidates = cover_.ofSize(size);
    if (!check(candidates)) {
      break;
    }
    std::size_t failed = 0;
    std::vector<setWord> agree(wordsFor(store_.columns()));
    for (const auto& candidate : candidates) {
      failed += candidate.violations.size();
      for (const auto& [r, s] : candidate.violations) {
        store_.agreeSet(r, s, agree);
        sets_.add(agree);
      }
    }
    ruleOut(size + 1);
    if (static_cast<double>(failed) > worthwhile * static_cast<double>(candidates.size())) {
      sample(size + 1, worthwhile, true);
    }
    if (stopped()) {
      break;
    }
    whole = size;
  }
  return whole ? answer(*whole, false) : constantsOnly();
}

discovery search::answer(std::size_t limit, bool complete) const {
  discovery found;
  found.complete = complete;
  found.equalRows = equalRows_;
  const std::size_t columns = store_.columns();
  found.wholeUpTo = complete ? columns : std::min(limit, options_.maxLeft.value_or(columns));
  for (const auto& candidate : cover_.upTo(complete ? columns : found.wholeUpTo)) {
    for (const columnId right : candidate.rights) {
      if (right == columns) {
        found.keys.push_back(candidate.left);
      } else {
        found.dependencies.push_back({candidate.left, right});
      }
    }
  }
  const auto byColumns = [](const std::vector<columnId>& x, const std::vector<columnId>& y) {
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  };
  std::sort(found.keys.begin(), found.keys.end(), byColumns);
  std::sort(found.dependencies.begin(), found.dependencies.end(),
            [&](const foundDependency& x, const foundDependency& y) {
              return x.right != y.right ? x.right < y.right : byColumns(x.left, y.left);
            });
  return found;
}

discovery search::constantsOnly() const {
  discovery found;
  found.complete = false;
  found.equalRows = equalRows_;
  for (columnId right = 0; right < store_.columns(); ++right) {
    if (store_.constant(right)) {
      found.dependencies.push_back({{}, right});
    }
  }
  if (rights_ > store_.columns() && store_.rows() <= 1) {
    found.keys.emplace_back();
  }
  return found;
}

} // namespace

discovery discoverWithinBudget(const codedTable& table, const discoveryOptions& options,
                               std::size_t nodeBudget) {
  return search(table, options, nodeBudget).run();
}

discovery discoverDependencies(const codedTable& table, const discoveryOptions& options) {
  return discoverWithinBudget(table, options, defaultBudget);
}
