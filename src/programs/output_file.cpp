#include "output_file.h"

#include "failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Where writing to a name lands: the end of the chain of symlinks it starts,
// and what is there, if anything.
struct destination {
  std::string path;
  std::optional<struct stat> status;
};

// Follows the symlinks one by one (not realpath()), since a link may lead to
// a file not made yet; as many as the system itself follows.
destination follow(const std::string& name) {
  std::string path = name;
  for (int hop = 0; hop <= 40; ++hop) {
    struct stat status {};
    errno = 0;
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) {
        return {path, std::nullopt};
      }
      throw failure(name, failure::reasonOf(errno, "cannot open for writing"));
    }
    if (!S_ISLNK(status.st_mode)) {
      return {path, status};
    }
    std::error_code error;
    const fs::path target = fs::read_symlink(path, error);
    if (error) {
      throw failure(name, error.message());
    }
    path = (target.is_absolute() ? target : fs::path(path).parent_path() / target).string();
  }
  throw failure(name, std::strerror(ELOOP));
}

// Writes all of `bytes` to `fd`; the reason it could not, or nothing.
std::string writeAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    errno = 0;
    const auto written = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return failure::reasonOf(errno, "write error");
    }
    at += static_cast<std::size_t>(written);
  }
  return {};
}

// A device or a pipe is written as it is, opened by its own name (a link
// such as /dev/stdout may lead to a pipe that has no name). Opened without
// blocking, so that a pipe with no reader is refused at once instead of
// waited on for ever; the writes then block as usual.
void writeThrough(const std::string& name, const struct stat& status, const std::string& bytes) {
  errno = 0;
  const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(status.st_mode)) {
      throw failure(name, "is a pipe that no one reads");
    }
    throw failure(name, failure::reasonOf(errno, "cannot open for writing"));
  }
  std::string reason;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    reason = failure::reasonOf(errno, "cannot open for writing");
  }
  if (reason.empty()) {
    reason = writeAll(fd, bytes);
  }
  errno = 0;
  if (::close(fd) != 0 && reason.empty()) {
    reason = failure::reasonOf(errno, "write error");
  }
  if (!reason.empty()) {
    throw failure(name, reason);
  }
}

// A new or regular file is written whole or not at all, under a short hidden
// name in its folder (so that the rename stays within one file system, and
// a valid OUTPUT name never makes a name too long), then renamed over it.
void replaceWhole(const std::string& name, const destination& to, const std::string& bytes) {
  const fs::path path(to.path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temporary = (folder / ".fddesign-XXXXXX").string();
  errno = 0;
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    throw failure(name, failure::reasonOf(errno, "cannot open for writing"));
  }
  std::string reason;
  errno = 0;
  if (to.status) {
    // The owner first: changing it may clear the set-id bits that the mode
    // then sets again.
    struct stat made {};
    if (fstat(fd, &made) != 0 ||
        ((made.st_uid != to.status->st_uid || made.st_gid != to.status->st_gid) &&
         fchown(fd, to.status->st_uid, to.status->st_gid) != 0) ||
        fchmod(fd, to.status->st_mode & 07777) != 0) {
      reason = failure::reasonOf(errno, "cannot set permissions");
    }
  } else {
    // A new file gets the permissions any new file would, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
      reason = failure::reasonOf(errno, "cannot set permissions");
    }
  }
  if (reason.empty()) {
    reason = writeAll(fd, bytes);
  }
  errno = 0;
  if (::close(fd) != 0 && reason.empty()) {
    reason = failure::reasonOf(errno, "write error");
  }
  errno = 0;
  if (reason.empty() && std::rename(temporary.c_str(), to.path.c_str()) != 0) {
    reason = failure::reasonOf(errno, "cannot rename");
  }
  if (!reason.empty()) {
    std::remove(temporary.c_str());
    throw failure(name, reason);
  }
}

} // namespace

void writeWhole(const std::string& inputName, const std::string& outputName,
                const std::string& bytes) {
  std::error_code ignored;
  if (fs::equivalent(inputName, outputName, ignored)) {
    throw failure(outputName, "is the input file; not overwriting it");
  }
  struct stat status {};
  errno = 0;
  if (stat(outputName.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      throw failure(outputName, failure::reasonOf(errno, "cannot open for writing"));
    }
    // No file, or a link to none: the file is made where the links end. A
    // name that ends in "/" names a folder, as open() takes it.
    const destination to = follow(outputName);
    if (to.status || to.path.ends_with('/')) {
      throw failure(outputName, std::strerror(to.status ? ENOENT : EISDIR));
    }
    replaceWhole(outputName, to, bytes);
    return;
  }
  if (S_ISDIR(status.st_mode)) {
    throw failure(outputName, std::strerror(EISDIR));
  }
  if (!S_ISREG(status.st_mode)) {
    writeThrough(outputName, status, bytes);
    return;
  }
  // The mode decides, not access(), which lets root write anything: a file
  // that even its owner may not write is meant to be kept. Another user is
  // also held to what the system lets them write.
  errno = 0;
  if ((status.st_mode & S_IWUSR) == 0) {
    throw failure(outputName, std::strerror(EACCES));
  }
  if (faccessat(AT_FDCWD, outputName.c_str(), W_OK, AT_EACCESS) != 0) {
    throw failure(outputName, failure::reasonOf(errno, "cannot open for writing"));
  }
  // The file replaced is the one the links lead to, found by name: a link
  // of /proc to a file deleted while open leads to none.
  const destination to = follow(outputName);
  if (!to.status || to.status->st_dev != status.st_dev || to.status->st_ino != status.st_ino) {
    throw failure(outputName, std::strerror(ENOENT));
  }
  replaceWhole(outputName, to, bytes);
}
