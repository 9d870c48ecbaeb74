#include "explain.h"

#include "failure.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <streambuf>
#include <utility>

namespace {

std::vector<nameId> unionOf(std::span<const nameId> a, std::span<const nameId> b) {
  std::vector<nameId> both;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both;
}

// What the staged search and the textbook test for `lhs` miss of `goal`
// (sorted; the function leaves in it the names searched for). The names that
// no search can reach are lost by both, and the searches look for the others
// alone; R is not empty then. `never` is working space.
std::pair<stagedCheck::outcome, std::vector<nameId>> bothSearches(stagedCheck& check,
                                                                  std::span<const nameId> lhs,
                                                                  std::vector<nameId>& goal,
                                                                  std::vector<nameId>& never) {
  never.clear();
  check.neverReached(lhs, goal, never);
  if (!never.empty()) {
    std::vector<nameId> rest;
    std::set_difference(goal.begin(), goal.end(), never.begin(), never.end(),
                        std::back_inserter(rest));
    goal.swap(rest);
  }
  stagedCheck::outcome staged =
      goal.empty() ? stagedCheck::outcome{{}, true} : check.staged(lhs, goal);
  std::vector<nameId> lost = check.textbookMissing(lhs, goal);
  if (!never.empty()) {
    staged.missing = unionOf(staged.missing, never);
    lost = unionOf(lost, never);
  }
  return {std::move(staged), std::move(lost)};
}

} // namespace

// --- explanation ---

explanation::explanation(const inputFile& input)
    : input_(input), components_(input.dependencies().componentIds(input.schema())),
      check_(input.dependencies().deps[0], input.dependencies().deps[1],
             input.dependencies().names.size(), components_) {
  const dependencyIndex& index = check_.index();
  const setList& right = input.dependencies().deps[1];
  verdicts_.resize(input.dependencies().dependencyCount());
  lossBits_.resize((verdicts_.size() + 63) / 64);
  // The searches go group by group, in the index's order, which keeps their
  // reads near one another; what they find is handed to the dependencies
  // afterwards in file order, where verdicts and losses are written in order
  // too. Only the groups that miss anything keep what they found, and a
  // small number per group says where.
  struct groupFound {
    std::uint32_t stagedAt, textbookAt, end; // in groupMissing
    bool anythingReached;
  };
  constexpr std::uint32_t missesNothing = ~std::uint32_t{0};
  std::vector<std::uint32_t> foundAt(index.groupCount(), missesNothing);
  std::vector<groupFound> found;
  std::vector<nameId> groupMissing;
  std::vector<nameId> united;
  std::vector<nameId> goal;
  std::vector<nameId> never;
  for (std::size_t g = 0; g < index.groupCount(); ++g) {
    const auto lhs = index.groupLeft(g);
    // One search per left-hand side, for the right-hand names of all its
    // dependencies at once, leaving out those that a component holding the
    // left-hand side settles for both verdicts.
    united.clear();
    index.forEachRight(g, [&](nameId id) { united.push_back(id); });
    std::sort(united.begin(), united.end());
    goal.clear();
    check_.unsettled(lhs, united, goal);
    if (goal.empty()) {
      continue; // both verdicts keep every dependency of the group
    }
    const auto [staged, lost] = bothSearches(check_, lhs, goal, never);
    if (staged.missing.empty() && lost.empty()) {
      continue;
    }
    foundAt[g] = static_cast<std::uint32_t>(found.size());
    // Offsets are 32 bits, as the list's own are: a list whose groups miss
    // more names than that is reported as memory exhaustion.
    if (groupMissing.size() + staged.missing.size() + lost.size() >
        std::numeric_limits<std::uint32_t>::max()) {
      throw std::bad_alloc();
    }
    groupFound here{static_cast<std::uint32_t>(groupMissing.size()), 0, 0, staged.anythingReached};
    groupMissing.insert(groupMissing.end(), staged.missing.begin(), staged.missing.end());
    here.textbookAt = static_cast<std::uint32_t>(groupMissing.size());
    groupMissing.insert(groupMissing.end(), lost.begin(), lost.end());
    here.end = static_cast<std::uint32_t>(groupMissing.size());
    found.push_back(here);
  }
  // Where no group misses anything, every dependency keeps its verdicts as
  // made (preserved by both), and nothing is looked up per dependency.
  const std::span<const nameId> missing(groupMissing);
  const std::size_t lines = found.empty() ? 0 : right.size();
  // The groups of a large list lie anywhere: each line's is asked for ahead.
  constexpr std::size_t ahead = 8;
  for (std::size_t k = 0; k < lines; ++k) {
    if (k + 2 * ahead < lines) {
      index.prefetchGroupOf(k + 2 * ahead);
    }
    if (k + ahead < lines) {
      __builtin_prefetch(&foundAt[index.groupOfDependency(k + ahead)]);
    }
    const std::uint32_t at = foundAt[index.groupOfDependency(k)];
    if (at == missesNothing) {
      verdicts_[k] = static_cast<std::uint8_t>(stagedVerdict::preserved);
      continue;
    }
    const groupFound& f = found[at];
    record(k, right[k],
           {missing.subspan(f.stagedAt, f.textbookAt - f.stagedAt), f.anythingReached,
            missing.subspan(f.textbookAt, f.end - f.textbookAt)});
  }
  // Losses number fewer than dependencies, whose count fits 32 bits.
  lossesBefore_.resize(lossBits_.size());
  std::uint32_t before = 0;
  for (std::size_t w = 0; w < lossBits_.size(); ++w) {
    lossesBefore_[w] = before;
    before += static_cast<std::uint32_t>(std::popcount(lossBits_[w]));
  }

  for (std::size_t k = 0; k < dependencyCount(); ++k) {
    if (!firstStagedLoss_ && !stagedKeeps(k)) {
      firstStagedLoss_ = k;
    }
    if (!firstTextbookLoss_ && !textbookKeeps(k)) {
      firstTextbookLoss_ = k;
    }
  }
}

void explanation::record(std::size_t k, std::span<const nameId> rhs, const found& searched) {
  const std::size_t stagedAt = missing_.size();
  std::set_intersection(rhs.begin(), rhs.end(), searched.stagedMissing.begin(),
                        searched.stagedMissing.end(), std::back_inserter(missing_));
  const std::size_t textbookAt = missing_.size();
  std::set_intersection(rhs.begin(), rhs.end(), searched.lost.begin(), searched.lost.end(),
                        std::back_inserter(missing_));
  const bool stagedHolds = textbookAt == stagedAt;
  const bool textbookHolds = missing_.size() == textbookAt;
  const stagedVerdict verdict = stagedHolds                ? stagedVerdict::preserved
                                : searched.anythingReached ? stagedVerdict::notPreserved
                                                           : stagedVerdict::nothingReached;
  verdicts_[k] = static_cast<std::uint8_t>(static_cast<unsigned>(verdict) |
                                           (textbookHolds ? 0U : textbookLossBit));
  if (!stagedHolds || !textbookHolds) {
    losses_.push_back({stagedAt, textbookAt, missing_.size()});
    lossBits_[k / 64] |= std::uint64_t{1} << (k % 64);
  }
}

const explanation::loss* explanation::lossOf(std::size_t k) const {
  const std::uint64_t word = lossBits_[k / 64];
  const std::uint64_t bit = std::uint64_t{1} << (k % 64);
  if ((word & bit) == 0) {
    return nullptr;
  }
  return &losses_[lossesBefore_[k / 64] +
                  static_cast<std::size_t>(std::popcount(word & (bit - 1)))];
}

std::span<const nameId> explanation::lossPart(std::size_t k, std::size_t loss::*from,
                                              std::size_t loss::*to) const {
  const loss* l = lossOf(k);
  return l == nullptr ? std::span<const nameId>()
                      : std::span<const nameId>(missing_).subspan(l->*from, l->*to - l->*from);
}

std::span<const nameId> explanation::stagedMissing(std::size_t k) const {
  return lossPart(k, &loss::stagedAt, &loss::textbookAt);
}

std::span<const nameId> explanation::textbookMissing(std::size_t k) const {
  return lossPart(k, &loss::textbookAt, &loss::end);
}

std::span<const nameId> explanation::missingNames(std::size_t k) const {
  return lossPart(k, &loss::stagedAt, &loss::end);
}

std::optional<std::size_t> explanation::difference() const {
  // When the staged check keeps every dependency, the first one that the
  // textbook test loses is kept by one and lost by the other; and the other
  // way round.
  if (stagedPreservesAll() && !textbookPreservesAll()) {
    return firstTextbookLoss_;
  }
  if (!stagedPreservesAll() && textbookPreservesAll()) {
    return firstStagedLoss_;
  }
  return std::nullopt;
}

void explanation::trace(std::size_t k, traceReader& reader) const {
  const relat& dependencies = input_.dependencies();
  const auto lhs = dependencies.deps[0][k];
  // The check hands over every step, and knows no way to stop early: a
  // reader's "enough" leaves it by this exception. Each run of the check
  // starts afresh, so nothing is left half done.
  struct enough {};
  std::vector<nameId> before;
  std::vector<nameId> slice;
  std::vector<nameId> image;
  try {
    check_.trace(lhs, [&](int stage, int step, const std::vector<nameId>& reached) {
      const auto j = static_cast<std::size_t>(stage);
      if (step == 0) {
        slice.clear();
        std::set_intersection(lhs.begin(), lhs.end(), components_[j].begin(), components_[j].end(),
                              std::back_inserter(slice));
        // The image as the procedure takes it, through the list's own primitive.
        attrSet names;
        for (const nameId id : slice) {
          names.emplace(dependencies.names.name(id));
        }
        image.clear();
        for (const auto& name : dependencies.metszetonRel(names, dependencies.deps)) {
          image.push_back(dependencies.names.find(name));
        }
        std::sort(image.begin(), image.end());
        if (!reader.stageBegins(j, slice, image, unionOf(before, slice))) {
          throw enough();
        }
      }
      if (step >= 0 ? !reader.stepEnds(j, static_cast<std::size_t>(step), reached)
                    : !reader.stageEnds(j, reached)) {
        throw enough();
      }
      if (step < 0) {
        before = reached;
      }
    });
  } catch (const enough&) {
  }
}
