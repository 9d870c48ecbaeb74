// An input's warnings looked for on a thread of their own while fdexplain
// or fddesign answers its question, so that on a machine with a second core
// the lint adds nothing to the time of the answer. (The page, which has one
// thread, looks for them in turn.)
#pragma once

#include "lint.h"
#include "warnings.h"

#include <future>
#include <optional>

// The warnings of `input`, or nothing under --no-warnings. `input` must
// outlive the result's get().
std::future<std::optional<lintFindings>> lintBeside(const inputFile& input, warningMode mode);
