// The entry point of a fuzz target built without libFuzzer: runs each input
// once, every file named and every regular file in a named folder, in name
// order, so that any build can replay the corpus as a test. Arguments that
// begin with "-" are libFuzzer's options and are passed over.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsNamed(const std::vector<std::string>& args) {
  std::vector<fs::path> inputs;
  for (const auto& arg : args) {
    if (arg.starts_with('-')) {
      continue;
    }
    if (!fs::is_directory(arg)) {
      inputs.emplace_back(arg);
      continue;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(arg)) {
      if (entry.is_regular_file()) {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  return inputs;
}

} // namespace

int main(int argc, char** argv) {
  const auto inputs = inputsNamed(std::vector<std::string>(argv + 1, argv + argc));
  if (inputs.empty()) {
    // A replay that ran nothing must not pass for one that found nothing.
    std::fputs("replay: no input given\n", stderr);
    return 1;
  }
  for (const auto& input : inputs) {
    // Named before it runs: when a promise breaks, the last name is the culprit.
    std::printf("replay: %s\n", input.c_str());
    std::fflush(stdout);
    std::ifstream file(input, std::ios::binary);
    std::vector<char> bytes;
    std::array<char, 1 << 16> block{};
    while (file.read(block.data(), block.size()) || file.gcount() > 0) {
      bytes.insert(bytes.end(), block.data(), block.data() + file.gcount());
    }
    if (!file.eof() || file.bad()) {
      std::fprintf(stderr, "replay: %s: cannot read\n", input.c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replay: %zu inputs, no broken promise\n", inputs.size());
  return 0;
}
