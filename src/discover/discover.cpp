// The search alternates between two phases, as long as each pays:
// - sampling: pairs of rows near each other in a column's clusters are
//   compared, and each new agree set rules candidates out;
// - checking: the candidates of one size are checked against the data, and
//   the pair of rows behind every one that fails goes back as an agree set.
// The candidates are the minimal left sides that no agree set rules out;
// checked level by level, the smaller ones first, every failure is replaced
// by larger ones, and what holds stays, so that the sizes below the current
// one are whole at every moment and the search can stop cleanly there.
#include "discover.h"

#include "agree_sets.h"
#include "candidate_cover.h"
#include "pair_sampler.h"
#include "row_store.h"
#include "validator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// A phase goes on while it finds a new agree set in this share of its work.
const double worthwhile = std::getenv("W") ? std::atof(std::getenv("W")) : 0.01;

using clock_type = std::chrono::steady_clock;

class search {
public:
  search(const codedTable& table, const discoveryOptions& options)
      : options_(options), store_(table), sets_(wordsFor(store_.columns())), sampler_(store_),
        equalRows_(options.keys && store_.hasEqualRows()),
        cover_(store_.columns(), store_.columns() + (options.keys && !equalRows_ ? 1 : 0),
               options.maxLeft) {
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
  void sample() {
    compared_ += sampler_.sample(sets_, worthwhile, [this] { return stopped(); });
    report("pairs of rows compared", compared_);
  }
  void report(std::string_view what, std::size_t count) const {
    if (options_.progress) {
      options_.progress(what, count);
    }
  }
  // Takes the agree sets learned since last time into the candidates, the
  // largest first (a smaller one then often rules out nothing new).
  void ruleOut();
  // Checks `candidates`; false when stopped before all were checked.
  bool check(std::vector<checkedCandidate>& candidates);
  discovery answer(std::size_t limit, bool complete) const;

  const discoveryOptions& options_;
  std::optional<clock_type::time_point> deadline_;
  bool stopped_ = false;
  rowStore store_;
  agreeSets sets_;
  pairSampler sampler_;
  bool equalRows_;
  candidateCover cover_;
  std::size_t compared_ = 0;
  std::size_t checked_ = 0;
};

void search::ruleOut() {
  const setPool fresh = sets_.takeFresh();
  std::vector<std::size_t> order(fresh.size());
  std::vector<std::size_t> size(fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    order[i] = i;
    size[i] = columnCount(fresh[i]);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return size[x] > size[y]; });
  for (const std::size_t i : order) {
    if (stopped()) {
      return;
    }
    cover_.ruleOut(fresh[i]);
  }
}

bool search::check(std::vector<checkedCandidate>& candidates) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halted{false};
  constexpr std::size_t chunk = 16;
  const auto work = [&](bool caller) {
    validator checker(store_);
    for (std::size_t from = next.fetch_add(chunk); from < candidates.size() && !halted;
         from = next.fetch_add(chunk)) {
      const std::size_t to = std::min(candidates.size(), from + chunk);
      for (std::size_t i = from; i < to; ++i) {
        checker.check(candidates[i]);
      }
      if (deadline_ && clock_type::now() >= *deadline_) {
        halted = true;
      }
      if (caller && from % 4096 == 0) {
        report("candidates checked", checked_ + from);
      }
    }
  };
  const unsigned helpers = candidates.size() >= 2 * chunk ? std::max(options_.threads, 1U) - 1 : 0;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < helpers; ++t) {
    threads.emplace_back(work, false);
  }
  work(true);
  for (auto& thread : threads) {
    thread.join();
  }
  if (halted) {
    stopped_ = true;
    return false;
  }
  checked_ += candidates.size();
  report("candidates checked", checked_);
  return true;
}

discovery search::run() {
  sample();
  ruleOut();
  // The largest size whose candidates are all checked and hold.
  std::optional<std::size_t> whole;
  for (std::size_t size = 0; !stopped(); ++size) {
    if (size > cover_.largest()) {
      return answer(store_.columns(), !cover_.cut());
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
    if (static_cast<double>(failed) > worthwhile * static_cast<double>(candidates.size())) {
      sample();
    }
    ruleOut();
    if (stopped()) {
      break;
    }
    whole = size;
  }
  if (whole) {
    return answer(*whole, false);
  }
  // Stopped before the empty left side was settled: it is settled here, as
  // it costs no more than a look at each column's partition.
  discovery found;
  found.complete = false;
  found.equalRows = equalRows_;
  for (columnId right = 0; right < store_.columns(); ++right) {
    if (store_.constant(right)) {
      found.dependencies.push_back({{}, right});
    }
  }
  if (cover_.rights() > store_.columns() && store_.rows() <= 1) {
    found.keys.emplace_back();
  }
  return found;
}

discovery search::answer(std::size_t limit, bool complete) const {
  discovery found;
  found.complete = complete;
  found.equalRows = equalRows_;
  const std::size_t columns = store_.columns();
  found.wholeUpTo = complete ? columns : std::min(limit, options_.maxLeft.value_or(columns));
  std::vector<checkedCandidate> held = cover_.upTo(complete ? columns : found.wholeUpTo);
  for (auto& candidate : held) {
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

} // namespace

discovery discoverDependencies(const codedTable& table, const discoveryOptions& options) {
  return search(table, options).run();
}
