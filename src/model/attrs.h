// attrs: the decomposition of a relation schema.
//
// Holds one attribute set (component) per line of the input's first block, in
// file order. Equal lines stay separate entries; a name named twice on one line
// is held once. Any set, the empty one included, is a valid component.
// The object is complete when its constructor returns and never changes after.
#pragma once

#include "sets.h"

#include <istream>

class attrs {
public:
  // Reads the first block of `in`: one component per line, names separated by
  // ",", and then the separator line that ends the block (an empty line, or a
  // line that begins with a CR), which is discarded. Leaves `in` at the first
  // byte of the dependency block, or at the end of the input.
  //
  // Throws failure::ofUnopenedInput() for a stream whose open failed, before
  // anything is read, and `failure` (no file name) on a read error after it.
  explicit attrs(std::istream& in);

  // Number of components (lines of the first block), not of attribute names.
  int numberOfAttrs() const;

  // A copy of component i.
  // REQUIRES: 0 <= i < numberOfAttrs(); otherwise throws std::out_of_range.
  attrSet current(int i) const;

  // Writes the report `outputName` from `inputName` and the verdict: the
  // historic face of writeReport() (report_file.h), which says what it writes
  // and throws. Uses none of the decomposition's state. Defined with the
  // report's writing in the programs' layer, which a caller must link.
  void write(const char* inputName, const char* outputName, bool verdict) const;

  // The components, entry i being line i + 1 of the file, as ids of `names`.
  setList attrLists;
  nameTable names;
};
