// A second opinion on an input that was read: where it is probably not what
// its author meant (a forgotten or doubled empty line, blanks around "->" or
// ",", "-" without ">", "->>", bytes that are no text, lines never read).
//
// The readers never change for it: every input keeps the model it has, and
// fdpreserve never lints. The lint only looks at the bytes and the model
// after reading, and costs a couple of word-at-a-time passes over the bytes
// and one lookup per distinct name; the slower work (finding the lines that
// hold a suspicious name, suggesting a rewrite) runs only when something is
// found.
#pragma once

#include "input.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a warning is about; lintKindName() gives its name in the manual pages
// and in JSON.
enum class lintKind {
  notText,          // control bytes: probably not a text file (given alone)
  loneCr,           // a CR that no LF follows
  emptyInput,       // no bytes, or only blanks and line ends
  noComponents,     // the first line is empty
  noDependencies,   // no dependency line
  twoEmptyLines,    // a second empty line ends the dependencies before the first
  arrowInComponent, // a component line holding "->": the empty line forgotten
  blankEdge,        // a name that begins or ends with a blank
  blankName,        // a name of blanks only
  emptyName,        // an empty name (",," or a "," first)
  dashWithoutArrow, // a dependency line whose first "-" no ">" follows
  multivalued,      // "->>"
  emptyRightSide,   // "A->": says nothing
  nearName,         // a name only dependencies use, a component's but for blanks or case
  ignoredLines,     // lines after the empty line that ends the dependencies
};

// Every kind, in the order above.
std::span<const lintKind> lintKinds();
std::string_view lintKindName(lintKind kind);

// One warning: its kind, the 1-based line it concerns, and a sentence that
// says what was read and what was probably meant (without the line number).
struct lintWarning {
  lintKind kind;
  long line;
  std::string message;
};

// The warnings of one input: the first ones, ordered by line (and by kind
// within a line), and how many there are in all.
struct lintFindings {
  std::vector<lintWarning> listed;
  std::size_t count = 0;
};

// Lints `input`, listing at most `listed` warnings (the first by line) and
// counting all. An input that is probably not text gets that one warning only.
lintFindings lint(const inputFile& input, std::size_t listed = 20);
