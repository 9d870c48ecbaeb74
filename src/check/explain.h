// What fdexplain tells about one input: for every dependency, the verdict of
// the staged check for that dependency alone and the verdict of the textbook
// closure test, with the names each one misses; and, for one dependency, the
// reached set as the staged procedure grows it, stage by stage.
#pragma once

#include "input.h"
#include "relat.h"
#include "staged.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The staged verdict for one dependency X -> Y, R being its reached set after
// all stages: Y within R, or else R empty, or neither.
enum class stagedVerdict : std::uint8_t { preserved, nothingReached, notPreserved };

// Both verdicts for every dependency of one input, computed once per distinct
// left-hand side (the reached set and the textbook closure depend on the
// left-hand side alone). Missing names are ids of dependencies().names.
class explanation {
public:
  // REQUIRES: `input` outlives this object.
  explicit explanation(const inputFile& input);

  std::size_t dependencyCount() const { return verdicts_.size(); }
  stagedVerdict staged(std::size_t k) const {
    return static_cast<stagedVerdict>(verdicts_[k] & ~textbookLossBit);
  }
  // The staged check counts it as preserved, one way or the other.
  bool stagedKeeps(std::size_t k) const { return staged(k) != stagedVerdict::notPreserved; }
  bool textbookKeeps(std::size_t k) const { return (verdicts_[k] & textbookLossBit) == 0; }
  bool differs(std::size_t k) const { return stagedKeeps(k) != textbookKeeps(k); }

  // Y \ R, and Y \ (the textbook's final Z), as ids sorted by id.
  std::span<const nameId> stagedMissing(std::size_t k) const;
  std::span<const nameId> textbookMissing(std::size_t k) const;
  // Both of them, one after the other: every name a report on k may show.
  std::span<const nameId> missingNames(std::size_t k) const;

  // The overall verdicts; the staged one is fdpreserve's verdict.
  bool stagedPreservesAll() const { return !firstStagedLoss_.has_value(); }
  bool textbookPreservesAll() const { return !firstTextbookLoss_.has_value(); }
  std::optional<std::size_t> firstStagedLoss() const { return firstStagedLoss_; }
  std::optional<std::size_t> firstTextbookLoss() const { return firstTextbookLoss_; }
  // When the overall verdicts differ, the first dependency that makes them
  // differ: one that the staged check keeps and the textbook test loses (when
  // the staged check keeps them all), or the other way round.
  std::optional<std::size_t> difference() const;

  // The staged procedure for dependency k, stage by stage: stage j, for
  // component j, adds the slice X ∩ C_j to R, then runs one step per
  // component, the first of which also starts from the slice's one-pass image.
  // Handed over as the procedure runs, so that a trace of any length is
  // written without being kept; a reader that answers false ends it there.
  class traceReader {
  public:
    virtual ~traceReader() = default;
    // Stage j begins: its slice, the slice's image, and R once the slice
    // joined it.
    virtual bool stageBegins(std::size_t j, std::span<const nameId> slice,
                             std::span<const nameId> image, std::span<const nameId> start) = 0;
    // R after the step of component c in stage j.
    virtual bool stepEnds(std::size_t j, std::size_t c, std::span<const nameId> reached) = 0;
    // R after stage j.
    virtual bool stageEnds(std::size_t j, std::span<const nameId> reached) = 0;
  };
  // Every stage of a trace runs one step per component, so a trace has
  // traceStages() stages of traceStages() steps each.
  std::size_t traceStages() const { return components_.size(); }
  // Sets are sorted ids. REQUIRES: k < dependencyCount().
  void trace(std::size_t k, traceReader& reader) const;

private:
  // The names that dependency k misses, for the few that miss any:
  // missing_[stagedAt, textbookAt) for the staged check, and
  // missing_[textbookAt, end) for the textbook test.
  struct loss {
    std::size_t stagedAt, textbookAt, end;
  };
  const loss* lossOf(std::size_t k) const;
  // missing_[from, to) of dependency k's loss, or nothing if it has none.
  std::span<const nameId> lossPart(std::size_t k, std::size_t loss::*from,
                                   std::size_t loss::*to) const;
  // What the searches for one left-hand side found: the names the staged
  // check misses (sorted), whether it reached anything, and the names the
  // textbook test loses (sorted).
  struct found {
    std::span<const nameId> stagedMissing;
    bool anythingReached;
    std::span<const nameId> lost;
  };
  // Records both verdicts of dependency k, whose right-hand side is `rhs`,
  // from what the searches for its left-hand side found. Dependencies are
  // recorded in order.
  void record(std::size_t k, std::span<const nameId> rhs, const found& searched);
  static constexpr unsigned textbookLossBit = 4;

  const inputFile& input_;
  // The components as the check takes them: ids of dependencies().names,
  // sorted, leaving out the names no dependency mentions (never reached).
  std::vector<std::vector<nameId>> components_;
  // Mutable as a working space: a trace runs the check again, which changes
  // nothing that the explanation tells.
  mutable stagedCheck check_;
  std::vector<std::uint8_t> verdicts_; // the stagedVerdict, with textbookLossBit
  std::vector<loss> losses_;           // in dependency order
  // Which dependencies have a loss, a bit each, and per word of bits how
  // many losses the words before it hold: a writer asks for the losses of
  // every line, and this answers in constant time from a few bytes per 64
  // dependencies, where a search through losses_ would miss its branches at
  // every step.
  std::vector<std::uint64_t> lossBits_;
  std::vector<std::uint32_t> lossesBefore_;
  std::vector<nameId> missing_;
  std::optional<std::size_t> firstStagedLoss_, firstTextbookLoss_;
};
