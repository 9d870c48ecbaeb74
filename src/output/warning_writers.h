// How the lint's warnings are written into a JSON document: the member
//   "warnings": [{"line": N, "kind": KIND, "message": TEXT}, ...]
// of an input's object, and "warningsNotListed": N after it when the input
// has more warnings than the list holds.
#pragma once

#include "json.h"
#include "lint.h"

// Writes the members above into the open object of `json`.
void putJsonWarnings(jsonWriter& json, const lintFindings& warnings);
