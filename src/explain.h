// What fdexplain tells about one input: for every dependency, the verdict of
// the staged check for that dependency alone and the verdict of the textbook
// closure test, with the names each one misses; and, for one dependency, the
// reached set as the staged procedure grows it, stage by stage.
#pragma once

#include "attrs.h"
#include "relat.h"
#include "staged.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One input, read whole, and the model read from its bytes by the readers of
// fdpreserve: the same bytes give the same model and the same rejections.
// Keeping the bytes gives each dependency line as written, and lets a pipe
// serve as input, since the file is read only once.
class inputFile {
public:
  // The bytes of the file `name`, to its end. Throws `failure` naming the file
  // with the system's text when it cannot be opened or read (fdpreserve's
  // texts: "No such file or directory", "Is a directory", ...), and
  // std::bad_alloc when memory runs out.
  static std::string readBytes(const std::string& name);

  // Reads the model from `bytes`. Throws `failure` without a file name, and
  // with the line number, on a line of the dependency block that is no
  // dependency, exactly as fdpreserve's readers do.
  explicit inputFile(std::string bytes);

  // Neither copied nor moved: an explanation, and the staged check within it,
  // keep references to this object and to the lists it holds.
  inputFile(const inputFile&) = delete;
  inputFile& operator=(const inputFile&) = delete;

  const attrs& schema() const { return model_.schema; }
  const relat& dependencies() const { return model_.dependencies; }

  // Component i is on line i + 1; the separator line follows the components,
  // so dependency k is on line firstDependencyLine() + k.
  long firstDependencyLine() const { return model_.schema.numberOfAttrs() + 2L; }
  long lineOf(std::size_t k) const { return firstDependencyLine() + static_cast<long>(k); }
  // Line `line` (1-based) as written, without its LF or CR LF.
  // REQUIRES: the file has that line (every component and dependency line).
  std::string_view lineText(long line) const;
  // The dependency on line `line`, if that line holds one.
  std::optional<std::size_t> dependencyOnLine(long line) const;

  // Both blocks as the readers give them.
  struct model {
    attrs schema;
    relat dependencies;
  };

private:
  std::string bytes_;
  model model_;
  // Where each component and dependency line begins in bytes_, in file order.
  std::vector<std::size_t> lineStarts_;
};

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
  struct stage {
    std::vector<nameId> slice;
    std::vector<nameId> image;
    std::vector<nameId> start;              // R once the slice joined it
    std::vector<std::vector<nameId>> steps; // R after each component step
    std::vector<nameId> reached;            // R after the stage
  };
  // REQUIRES: k < dependencyCount().
  std::vector<stage> trace(std::size_t k);

private:
  // The names that dependency k misses, for the few that miss any:
  // missing_[stagedAt, textbookAt) for the staged check, and
  // missing_[textbookAt, end) for the textbook test.
  struct loss {
    std::size_t dependency, stagedAt, textbookAt, end;
  };
  const loss* lossOf(std::size_t k) const;
  // Records both verdicts of dependency k, whose right-hand side is `rhs`,
  // from the outcome of the staged search and the names the textbook test
  // lost for its left-hand side (sorted).
  void record(std::size_t k, std::span<const nameId> rhs, const stagedCheck::outcome& staged,
              const std::vector<nameId>& lost);
  static constexpr unsigned textbookLossBit = 4;

  const inputFile& input_;
  // The components as the check takes them: ids of dependencies().names,
  // sorted, leaving out the names no dependency mentions (never reached).
  std::vector<std::vector<nameId>> components_;
  stagedCheck check_;
  std::vector<std::uint8_t> verdicts_; // the stagedVerdict, with textbookLossBit
  std::vector<loss> losses_;           // sorted by dependency
  std::vector<nameId> missing_;
  std::optional<std::size_t> firstStagedLoss_, firstTextbookLoss_;
};
