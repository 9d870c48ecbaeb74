// Reading an input into the model: the one place that knows the order of
// the blocks, where the dependency block's line numbers start, and that the
// two blocks share one name table.
//
// An input is the decomposition (one component per line), a separator line,
// then the dependency block. Every program, test and fuzz target reads it
// through readInput(), so the same bytes give the same model, the same ids
// and the same rejections everywhere.
#pragma once

#include "attrs.h"
#include "relat.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Both blocks of one input. The dependencies' name table extends the
// decomposition's: an id below schema.names.size() names the same name in
// dependencies.names, and the names that only dependencies use follow, so
// ids number the input's names in order of first appearance.
struct inputModel {
  attrs schema;
  relat dependencies;
};

// Reads both blocks from `in`, from its first byte, and numbers the
// dependency lines from the line after the separator in messages.
// An `in` whose open failed ends the process as the decomposition reader
// does (see attrs.h); throws `failure` (no file name) where a reader does.
inputModel readInput(std::istream& in);

// The same from bytes in memory, read in place.
inputModel readInput(std::string& bytes);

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

  // The input's bytes, as given.
  std::string_view bytes() const { return bytes_; }
  const attrs& schema() const { return model_.schema; }
  const relat& dependencies() const { return model_.dependencies; }

  // Component i is on line i + 1; the separator line follows the components,
  // so dependency k is on line firstDependencyLine() + k.
  long firstDependencyLine() const { return model_.schema.numberOfAttrs() + 2L; }
  long lineOf(std::size_t k) const { return firstDependencyLine() + static_cast<long>(k); }
  // Line `line` (1-based) as written, without its LF or CR LF.
  // REQUIRES: the file has that line (every component and dependency line).
  std::string_view lineText(long line) const;
  // The dependency lines as written, each with its line end (the last may
  // have none); empty when there is no dependency.
  std::string_view dependencyBlock() const;
  // The dependency on line `line`, if that line holds one.
  std::optional<std::size_t> dependencyOnLine(long line) const;

private:
  std::string bytes_;
  inputModel model_;
  // Where each component and dependency line begins in bytes_, in file order.
  std::vector<std::size_t> lineStarts_;
};
