// attrs: the decomposition of a relation schema.
//
// Holds one attribute set (component) per line of the input's first block, in
// file order. Equal lines stay separate entries; a name named twice on one line
// is held once. Any set, the empty one included, is a valid component.
// The object is complete when its constructor returns and never changes after.
#pragma once

#include "sets.h"

#include <istream>
#include <string_view>

// What a report holds after the input's bytes: one LF, then the verdict line
// (LF included) in ISO 8859-1 bytes, whatever the encoding of the input.
std::string_view reportEnding(bool preserved);

class attrs {
public:
  // Reads the first block of `in`: one component per line, names separated by
  // ",", and then the separator line that ends the block (an empty line, or a
  // line that begins with a CR), which is discarded. Leaves `in` at the first
  // byte of the dependency block, or at the end of the input.
  //
  // A stream whose open failed is reported here, before anything is read, with
  // perror("ifstream()"), and the process exits with status 1.
  // Throws `failure` (no file name) on a read error after a successful open.
  explicit attrs(std::istream& in);

  // Number of components (lines of the first block), not of attribute names.
  int numberOfAttrs() const;

  // A copy of component i.
  // REQUIRES: 0 <= i < numberOfAttrs(); otherwise throws std::out_of_range.
  attrSet current(int i) const;

  // Writes the report `outputName`: the bytes of `inputName`, which is opened
  // again by name, then one LF, then the verdict line in ISO 8859-1.
  // Uses none of the decomposition's state.
  //
  // Throws `failure` naming the file concerned when the input cannot be opened
  // again or read to its end, when the report names the input file itself
  // (checked before the report is opened, so the input is never emptied), or
  // when the report cannot be opened, written or closed.
  void write(const char* inputName, const char* outputName, bool verdict) const;

  // The components, entry i being line i + 1 of the file, as ids of `names`.
  setList attrLists;
  nameTable names;
};
