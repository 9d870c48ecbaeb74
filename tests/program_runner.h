// Runs a built program the way a user would, for the end-to-end tests: in a
// fresh temporary folder, with its standard output and error captured, and
// gives back its exit status and both streams.
#pragma once

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A cap on the address space cannot be tried where a sanitizer reserves
// terabytes of it for its own bookkeeping: the program would not even start.
// The program is built with the same sanitizer flags as this test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FDPRESERVE_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define FDPRESERVE_RESERVES_ADDRESS_SPACE 1
#endif
#endif

namespace fs = std::filesystem;

// A missing file reads as no bytes. Read through the buffer, so that reports
// of tens of megabytes are read fast.
inline std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void spill(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

struct outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// What the tests see the programs give, their exit statuses and every line of
// their standard error, is kept for the test doc.messages, which holds the
// manual pages to it (manpage_messages.cpp says how). It is kept only where
// FDPRESERVE_SEEN_MESSAGES names a folder: there each test appends to a file
// of its own, so that tests running at the same time write apart.
// `how` is "seen", or "expected" for what a test that this build skips checks
// where it runs.
inline void recordOutcome(const char* program, const outcome& result, const char* how = "seen") {
  const char* folder = std::getenv("FDPRESERVE_SEEN_MESSAGES");
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  if (folder == nullptr || *folder == '\0' || test == nullptr) {
    return;
  }
  fs::create_directories(folder);
  const auto file = fs::path(folder) / (std::string(test->test_suite_name()) + "." + test->name());
  std::ofstream record(file, std::ios::binary | std::ios::app);
  const std::string name = fs::path(program).filename().string();
  record << how << "\tstatus\t" << name << '\t' << result.status << '\n';
  for (std::size_t from = 0; from < result.err.size();) {
    const auto end = result.err.find('\n', from);
    const bool ended = end != std::string::npos;
    record << how << (ended ? "\tmessage\t" : "\tunended\t") << name << '\t'
           << result.err.substr(from, ended ? end - from : std::string::npos) << '\n';
    from = ended ? end + 1 : result.err.size();
  }
  record.close();
  if (!record) {
    ADD_FAILURE() << "cannot record what " << name << " gave in " << file;
  }
}

// For a test that this build skips: what it checks where it runs, so that the
// messages it covers still count as tested.
inline void recordExpected(const char* program, const outcome& expected) {
  recordOutcome(program, expected, "expected");
}

// A fresh folder per test, removed afterwards.
class programFolder : public testing::Test {
protected:
  void SetUp() override {
    dir = makeScratchFolder("fdpreserve-e2e");
    streams = dir / ".streams";
    fs::create_directory(streams);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `program` in `dir` with `args`; `memoryLimit` caps its address space.
  // Its standard output goes to `outputTo` when one is given (it is then not
  // captured), and standard input is `standardInput`.
  outcome runProgram(const char* program, const std::vector<std::string>& args,
                     rlim_t memoryLimit = 0, const char* outputTo = nullptr) const {
    const auto outFile = streams / "out";
    const auto errFile = streams / "err";
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) {
        _exit(127);
      }
      const int in = open(standardInput.c_str(), O_RDONLY);
      const int out = open(outputTo != nullptr ? outputTo : outFile.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
        _exit(127);
      }
      if (memoryLimit != 0) {
        const rlimit limit{memoryLimit, memoryLimit};
        setrlimit(RLIMIT_AS, &limit);
      }
      // The alarm outlives exec: a program that would wait for ever is ended.
      alarm(secondsAllowed);
      std::vector<char*> argv{const_cast<char*>(program)};
      for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
      }
      argv.push_back(nullptr);
      execv(program, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    outcome result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = outputTo != nullptr ? std::string() : slurp(outFile);
    result.err = slurp(errFile);
    recordOutcome(program, result);
    return result;
  }

  // The folder's entries, the captured streams left out.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path() != streams) {
        names.push_back(entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  fs::path streams;
  // What the program reads on its standard input.
  fs::path standardInput = "/dev/null";
  // How long a run may take before it is ended (with status -1); 0: no limit.
  // For tests of what could otherwise block, such as a pipe no one writes.
  unsigned secondsAllowed = 0;
};
