/*
 * Replaces a file in one step: the bytes go to a temporary neighbour, which is then renamed over
 * the target. Once the temporary exists, the first failure is kept in reason and the later steps
 * except the close are skipped, so removal and throw happen in one place.
 */
#include "output_file.h"

#include "failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

void writeWhole(const std::string& inputName, const std::string& outputName,
                const std::string& bytes) {
  namespace fs = std::filesystem;
  // This overload reports errors instead of throwing, so an output that does not exist yet counts
  // as a different file.
  std::error_code ignored;
  if (fs::equivalent(inputName, outputName, ignored)) {
    throw failure(outputName, "is the input file; not overwriting it");
  }
  const fs::path output(outputName);
  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
  // A hidden name beside OUTPUT, so that the rename stays within one file
  // system. (Built by appending: GCC 12 warns wrongly on "." + a temporary.)
  std::string hidden = ".";
  hidden += output.filename().string();
  hidden += ".XXXXXX";
  std::string temporary = (folder / hidden).string();
  errno = 0;
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    throw failure(outputName, failure::reasonOf(errno, "cannot open for writing"));
  }
  // A new file gets the permissions any new file would, not mkstemp's 0600.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old one is put back at once.
  umask(mask);
  std::string reason;
  if (fchmod(fd, 0666 & ~mask) != 0) {
    reason = failure::reasonOf(errno, "cannot set permissions");
  }
  for (std::size_t at = 0; reason.empty() && at < bytes.size();) {
    errno = 0;
    // A write may take fewer bytes than offered; the loop goes on from where it stopped.
    const auto written = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (written <= 0) {
      reason = failure::reasonOf(errno, "write error");
    } else {
      at += static_cast<std::size_t>(written);
    }
  }
  errno = 0;
  if (::close(fd) != 0 && reason.empty()) {
    reason = failure::reasonOf(errno, "write error");
  }
  errno = 0;
  if (reason.empty() && std::rename(temporary.c_str(), outputName.c_str()) != 0) {
    reason = failure::reasonOf(errno, "cannot rename");
  }
  if (!reason.empty()) {
    std::remove(temporary.c_str());
    throw failure(outputName, reason);
  }
}
