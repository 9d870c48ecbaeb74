// Fuzz target: a whole run of the program on arbitrary bytes, both readers,
// the check and the report writer, with the files in a scratch folder.
//
// Must hold for every input: nothing crashes, hangs or trips a sanitizer. The
// readers either accept the bytes or reject them for one line that names no
// file and is, in the bytes, a line without "->". For accepted bytes the
// report is the bytes, one LF and one verdict line; the input file keeps its
// bytes; and a second run from scratch, over the existing report, gives the
// same report again.
#include "failure.h"
#include "fuzz_input.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

const std::string preservingLine = "f\xFCgg\xF6seg\xF6rz\xF6\n";
const std::string notPreservingLine = "nem " + preservingLine;

// A folder of this process's own, made once and removed at exit.
class scratchFolder {
public:
  scratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "fdpreserve-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      require(false, "cannot make a scratch folder", {});
    }
    path_ = pattern;
  }
  scratchFolder(const scratchFolder &) = delete;
  scratchFolder &operator=(const scratchFolder &) = delete;
  ~scratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path &path() const { return path_; }

private:
  fs::path path_;
};

std::string slurp(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line `number` (1-based) of `bytes` as the readers see it: without its LF,
// and without a CR just before that LF.
std::string_view lineOf(std::string_view bytes, long number) {
  for (; number > 1; --number) {
    const auto lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      return {};
    }
    bytes.remove_prefix(lf + 1);
  }
  const auto lf = bytes.find('\n');
  auto line = bytes.substr(0, lf);
  if (lf != std::string_view::npos && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// The readers' verdict on the bytes: the line they rejected, or nothing.
struct reading {
  std::optional<programInput> input;
  long rejectedLine = 0;
};

void read(const std::string &bytes, reading &into) {
  try {
    into.input.emplace(bytes);
  } catch (const failure &f) {
    require(!f.file().has_value(), "a reader named a file", bytes);
    const auto lines = std::count(bytes.begin(), bytes.end(), '\n') + 1;
    require(f.line() >= 2 && f.line() <= lines, "rejected line is not in the input", bytes);
    const auto line = lineOf(bytes, f.line());
    const auto dash = line.find('-');
    require(dash == std::string_view::npos || dash + 1 == line.size(),
            "rejected a line that has names, \"-\" and more", bytes);
    into.rejectedLine = f.line();
  }
}

// One run as the program makes it: read, check, write. The report's bytes, or
// nothing when the readers rejected the input.
std::optional<std::string> runOnce(const std::string &bytes, const fs::path &inputFile,
                                   const fs::path &reportFile, long &rejectedLine) {
  reading r;
  read(bytes, r);
  if (!r.input) {
    rejectedLine = r.rejectedLine;
    return std::nullopt;
  }
  const bool verdict = r.input->dependencies.isthat(r.input->schema);
  r.input->schema.write(inputFile.c_str(), reportFile.c_str(), verdict);
  return slurp(reportFile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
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
