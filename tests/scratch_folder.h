// A fresh folder of one's own under the system's temporary folder, for the
// tests, fuzz targets and benchmarks that run the program on files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Makes a new, empty folder named PREFIX-XXXXXX, the X's made unique; throws
// std::runtime_error when it cannot. The caller removes it.
inline std::filesystem::path makeScratchFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern);
  }
  return pattern;
}
