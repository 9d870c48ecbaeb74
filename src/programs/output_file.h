// fddesign's OUTPUT file: never the input, never a file its owner may not
// write, and where it is a regular file, written whole or not at all.
#pragma once

#include <string>

// Writes `bytes` to `outputName`, which names, through any symlinks, one of:
// - no file yet, or a regular file: written whole or not at all, into a new
//   hidden file in the same folder renamed over it once written and closed
//   (removed on any failure); an existing file keeps its mode and owner;
// - a device, a pipe: opened and written, never replaced by a file. A pipe
//   that no one reads is refused at once, not waited on.
// Throws `failure` naming OUTPUT with the system's text ("Is a directory",
// "Permission denied", ...) when it cannot be written, when it is a regular
// file without its owner's write permission (refused even for root, as a
// user without root would be), or when it is the input file (also through a
// link or "./").
void writeWhole(const std::string& inputName, const std::string& outputName,
                const std::string& bytes);
