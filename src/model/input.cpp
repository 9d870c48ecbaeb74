#include "input.h"

#include "failure.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <streambuf>
#include <utility>

namespace {

// Lets the readers take their bytes from memory, in place.
class bytesBuffer : public std::streambuf {
public:
  explicit bytesBuffer(std::string& bytes) {
    char* data = bytes.data();
    setg(data, data, data + bytes.size());
  }
};

} // namespace

inputModel readInput(std::istream& in) {
  attrs schema(in);
  // The dependency block starts after the components and the separator
  // line; its names are interned after the components' names.
  relat dependencies(in, schema.numberOfAttrs() + 2L, schema.names);
  return {std::move(schema), std::move(dependencies)};
}

inputModel readInput(std::string& bytes) {
  bytesBuffer buffer(bytes);
  std::istream in(&buffer);
  return readInput(in);
}

std::string inputFile::readBytes(const std::string& name) {
  errno = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    throw failure(name, failure::reasonOf(errno, "cannot open"));
  }
  // Read straight into the string, sized from the file where it has a size
  // (not a pipe, nor a directory, whose "size" may be anything); one byte
  // more lets the end show without a regrowth.
  std::error_code noSize;
  const std::uintmax_t size = std::filesystem::file_size(name, noSize);
  std::string bytes;
  bytes.resize(!noSize && size < bytes.max_size() / 2 ? static_cast<std::size_t>(size) + 1
                                                      : std::size_t{1} << 16);
  std::size_t used = 0;
  while (in) {
    if (used == bytes.size()) {
      bytes.resize(2 * bytes.size());
    }
    errno = 0;
    in.read(bytes.data() + used, static_cast<std::streamsize>(bytes.size() - used));
    if (in.bad()) {
      // The stream turns what its buffer throws into badbit, memory
      // exhaustion included; that one goes on as what it is.
      if (errno == ENOMEM) {
        throw std::bad_alloc();
      }
      throw failure(name, failure::reasonOf(errno, "read error"));
    }
    used += static_cast<std::size_t>(in.gcount());
  }
  bytes.resize(used);
  return bytes;
}

inputFile::inputFile(std::string bytes) : bytes_(std::move(bytes)), model_(readInput(bytes_)) {
  // The lines up to the last dependency: components, separator, dependencies.
  // Every reader cuts lines at LF, so these are the lines they read.
  const std::size_t lines =
      static_cast<std::size_t>(firstDependencyLine() - 1) + model_.dependencies.dependencyCount();
  lineStarts_.reserve(lines);
  for (std::size_t at = 0; lineStarts_.size() < lines && at < bytes_.size();) {
    lineStarts_.push_back(at);
    const auto end = bytes_.find('\n', at);
    at = end == std::string::npos ? bytes_.size() : end + 1;
  }
}

std::string_view inputFile::lineText(long line) const {
  const std::size_t start = lineStarts_.at(static_cast<std::size_t>(line - 1));
  const std::string_view rest = std::string_view(bytes_).substr(start);
  const auto end = rest.find('\n');
  if (end == std::string_view::npos) {
    return rest; // the last line, with no line end: a CR there is a name byte
  }
  return rest.substr(0, end > 0 && rest[end - 1] == '\r' ? end - 1 : end);
}

std::string_view inputFile::dependencyBlock() const {
  const std::size_t count = model_.dependencies.dependencyCount();
  if (count == 0) {
    return {};
  }
  const std::string_view all(bytes_);
  const std::size_t start = lineStarts_.at(static_cast<std::size_t>(lineOf(0) - 1));
  const std::size_t last = lineStarts_.at(static_cast<std::size_t>(lineOf(count - 1) - 1));
  const auto end = all.find('\n', last);
  return all.substr(start, (end == std::string_view::npos ? all.size() : end + 1) - start);
}

std::optional<std::size_t> inputFile::dependencyOnLine(long line) const {
  const long k = line - firstDependencyLine();
  if (k < 0 || static_cast<std::size_t>(k) >= model_.dependencies.dependencyCount()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(k);
}
