/*
 * Picks one of two string literals, so the view never dangles.
 */
#include "report.h"

std::string_view reportEnding(bool preserved) {
  return preserved ? "\nf\xFCgg\xF6seg\xF6rz\xF6\n" : "\nnem f\xFCgg\xF6seg\xF6rz\xF6\n";
}
