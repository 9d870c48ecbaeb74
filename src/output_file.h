// fddesign's OUTPUT file: written whole or not at all, never over the input.
#pragma once

#include <string>

// Writes `bytes` to `outputName` whole or not at all: into a new file in the
// same folder, renamed over OUTPUT once written and closed, removed on any
// failure. Throws `failure` naming OUTPUT when it is the input file (also
// through a link or "./"), or when the file cannot be written.
void writeWhole(const std::string& inputName, const std::string& outputName,
                const std::string& bytes);
