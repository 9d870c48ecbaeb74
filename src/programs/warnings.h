// How fdexplain and fddesign tell an input's warnings (lint.h): after the
// input's output, one line each on the standard error stream,
//   PROGRAM: NAME: line N: warning: MESSAGE [KIND]
// and, when the input has more than were listed, one line with the count:
//   PROGRAM: NAME: N warnings, the first M shown
#pragma once

#include "lint.h"

#include <string>
#include <string_view>

// What the options ask for: warnings told (the default), not looked for
// (--no-warnings), or told and taken as an error (--strict).
enum class warningMode { told, off, strict };

// Tells `warnings` of the input `name`.
void tellWarnings(std::string_view program, const std::string& name, const lintFindings& warnings);
