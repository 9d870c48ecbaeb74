// relat: the list of functional dependencies, and the check whether a
// decomposition preserves them.
//
// deps[0] holds the left-hand sides and deps[1] the right-hand sides, in file
// order, as ids of `names`; position k of both is dependency k. Invariant:
// both lists always have the same length. Either side may be empty, and equal
// lines stay separate entries. The object is complete when its constructor
// returns and never changes after; every operation below only reads it.
#pragma once

#include "attrs.h"
#include "sets.h"

#include <istream>
#include <vector>

class relat {
public:
  // Reads the dependency block of `in` from where the decomposition reader
  // stopped, up to the next empty line (not consumed) or the end of the input.
  // A line is left-hand names, "-", one byte that is skipped (">" in the usual
  // "->"), then right-hand names. `firstLine` is the line number of the block's
  // first line in the file, used only in messages.
  //
  // The names are interned into a copy of `known`: given the table of the
  // decomposition read before, ids mean the same in both (see input.h).
  //
  // Throws `failure` (no file name) on a line without "-" or whose first "-"
  // is its last byte, with that line's number, and on a read error.
  explicit relat(std::istream& in, long firstLine = 1, nameTable known = {});

  // The verdict: true when every dependency counts as preserved by `schema`
  // under the staged procedure (see staged.h). Reads `schema`'s components
  // and names in place (a copy of each component as a set of names would cost
  // more than the check on a schema of thousands of tables); changes neither.
  // Defined in the check's layer (verdict.cpp), which a caller must link.
  bool isthat(const attrs& schema) const;

  // The components of `schema` as the check takes them: per component, the
  // ids in `names` of its names, sorted. A name that no dependency mentions
  // can never be reached, so it is left out.
  // REQUIRES: this list was read after `schema`, with its names as `known`
  // (readInput() reads them so); otherwise throws std::logic_error.
  std::vector<std::vector<nameId>> componentIds(const attrs& schema) const;

  // The number of dependencies, and copies of the sides of dependency k.
  // REQUIRES: k < dependencyCount().
  std::size_t dependencyCount() const { return deps[0].size(); }
  attrSet leftSide(std::size_t k) const { return deps[0].names(k, names); }
  attrSet rightSide(std::size_t k) const { return deps[1].names(k, names); }

  // --- Attribute-set primitives. Sets are taken and returned by value. ---

  // The members of s that t also holds.
  attrSet metszetMake(attrSet s, attrSet t) const;
  // The number of members of s that t also holds; it equals s.size() exactly
  // when s is contained in t (so the empty set is contained in every set).
  int AttoneRel(attrSet s, attrSet t) const;
  // The same count as AttoneRel(s, t); `position` is not read.
  int answer(attrSet s, attrSet t, int position) const;
  // End-of-pass condition: true when a is 0 or a positive multiple of b.
  // Any a <= 0 other than 0 gives false, and so does any a > 0 when b <= 0.
  bool isthisnew(int a, int b) const;
  // The one-pass image of x: the union of the right-hand sides of all
  // dependencies whose left-hand side is contained in x, without chaining.
  // REQUIRES: `lists` points at this object's `deps`, whose ids it resolves
  // through `names`.
  attrSet metszetonRel(attrSet x, const setList* lists) const;
  // Diagnostic dump of s on the standard error stream.
  void halmazkiir(attrSet s) const;

  // Right-hand sides are grouped by nothing, so only their single names are
  // shared (see setList::sharing).
  setList deps[2] = {setList(), setList(setList::sharing::singleIds)};
  nameTable names;

private:
  // How many names `known` held: the ids a decomposition may use.
  std::size_t knownNames_ = 0;
};
