// What fdpreserve's report holds after the input's bytes, for the program and
// the web page alike.
#pragma once

#include <string_view>

// One LF, then the verdict line (LF included) in ISO 8859-1 bytes, whatever
// the encoding of the input.
std::string_view reportEnding(bool preserved);
