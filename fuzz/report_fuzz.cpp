// Fuzz target: a whole run of the program on arbitrary bytes, both readers,
// the check and the report writer, with the files in a scratch folder.
//
// Must hold for every input: nothing crashes, hangs or trips a sanitizer. The
// decomposition has one component per line of the first block. The readers
// reject the bytes exactly when a line of the dependency block is no
// dependency, and then name the first such line and no file. For accepted
// bytes the report is the bytes, one LF and one verdict line; the input file
// keeps its bytes; and a second run from scratch, over the existing report,
// gives the same report again.
#include "failure.h"
#include "fuzz_input.h"
#include "input.h"
#include "scratch_folder.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

const std::string preservingLine = "f\xFCgg\xF6seg\xF6rz\xF6\n";
const std::string notPreservingLine = "nem " + preservingLine;

// A folder of this process's own, made once and removed at exit.
class scratchFolder {
public:
  scratchFolder() : path_(makeScratchFolder("fdpreserve-fuzz")) {}
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;
  ~scratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line `number` (1-based) of `bytes` as the readers see it: without its LF,
// and without a CR just before that LF. Nothing when the bytes have no such
// line; a final LF ends the last line, it does not begin another.
std::optional<std::string_view> lineOf(std::string_view bytes, long number) {
  for (; number > 1; --number) {
    const auto lf = bytes.find('\n');
    if (lf == std::string_view::npos || lf + 1 == bytes.size()) {
      return std::nullopt;
    }
    bytes.remove_prefix(lf + 1);
  }
  if (bytes.empty()) {
    return std::nullopt;
  }
  const auto lf = bytes.find('\n');
  auto line = bytes.substr(0, lf);
  if (lf != std::string_view::npos && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// The number of component lines: block 1 ends at the end of the bytes, at an
// empty line, or at a line after the first that begins with a CR.
int componentLines(std::string_view bytes) {
  int count = 0;
  for (long number = 1;; ++number) {
    const auto line = lineOf(bytes, number);
    if (!line || line->empty() || (number > 1 && line->starts_with('\r'))) {
      return count;
    }
    ++count;
  }
}

// The number of the first line of the dependency block, which begins at line
// `first`, that is no dependency: it has no "-", or its first "-" is its last
// byte. 0 when every line up to the empty line that ends the block (or the end
// of the bytes) is a dependency.
long firstNonDependency(std::string_view bytes, long first) {
  for (long number = first;; ++number) {
    const auto line = lineOf(bytes, number);
    if (!line || line->empty()) {
      return 0;
    }
    const auto dash = line->find('-');
    if (dash == std::string_view::npos || dash + 1 == line->size()) {
      return number;
    }
  }
}

// Both blocks, read as the program reads them; the dependency block may be
// rejected, with the number of the line that is no dependency.
struct reading {
  explicit reading(const std::string& bytes) {
    const long first = componentLines(bytes) + 2L;
    try {
      std::string copy = bytes;
      model.emplace(readInput(copy));
      require(model->schema.numberOfAttrs() + 2L == first, "the decomposition ends at another line",
              bytes);
    } catch (const failure& f) {
      require(!f.file().has_value(), "a reader named a file", bytes);
      rejectedLine = f.line();
    }
    require(rejectedLine == firstNonDependency(bytes, first),
            rejectedLine == 0 ? "accepted a line that is no dependency"
                              : "rejected a dependency line, or not the first line that is none",
            bytes);
  }
  std::optional<inputModel> model;
  long rejectedLine = 0;
};

// One run as the program makes it: read, check, write. The report's bytes, or
// nothing when the readers rejected the input.
std::optional<std::string> runOnce(const std::string& bytes, const fs::path& inputFile,
                                   const fs::path& reportFile, long& rejectedLine) {
  const reading r(bytes);
  rejectedLine = r.rejectedLine;
  if (!r.model) {
    return std::nullopt;
  }
  const bool verdict = r.model->dependencies.isthat(r.model->schema);
  r.model->schema.write(inputFile.c_str(), reportFile.c_str(), verdict);
  return slurp(reportFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const scratchFolder scratch;
  const std::string bytes = bytesOf(data, size);
  const fs::path inputFile = scratch.path() / "input";
  const fs::path reportFile = scratch.path() / "report";
  fs::remove(reportFile);
  {
    std::ofstream out(inputFile, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    require(out.good(), "cannot write the input file", bytes);
  }

  long firstRejected = 0;
  long secondRejected = 0;
  const auto first = runOnce(bytes, inputFile, reportFile, firstRejected);
  const auto second = runOnce(bytes, inputFile, reportFile, secondRejected);
  require(first == second && firstRejected == secondRejected, "a second run differs", bytes);
  require(slurp(inputFile) == bytes, "the input file changed", bytes);
  if (first) {
    require(*first == bytes + "\n" + preservingLine || *first == bytes + "\n" + notPreservingLine,
            "the report is not the input, a LF and a verdict line", bytes);
  } else {
    require(!fs::exists(reportFile), "a rejected input got a report", bytes);
  }
  return 0;
}
