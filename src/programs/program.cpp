#include "program.h"

#include "input.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

std::string shownName(const std::string& name) { return name.empty() ? "''" : name; }

std::string reasonOf(const failure& why) {
  return why.line() > 0 ? "line " + std::to_string(why.line()) + ": " + why.what() : why.what();
}

void tell(std::string_view program, std::string_view text) {
  std::string message;
  message.reserve(program.size() + text.size() + 3);
  message.append(program).append(": ").append(text).push_back('\n');
  std::fwrite(message.data(), 1, message.size(), stderr);
}

void tellFailure(std::string_view program, const std::string& name, const failure& why) {
  if (why.unopenedInput()) {
    // The bytes that perror("ifstream()") wrote when the reader told it itself.
    const std::string message = std::string("ifstream(): ") + why.what() + "\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
    return;
  }
  tell(program, shownName(why.file().value_or(name)) + ": " + reasonOf(why));
}

int usageError(std::string_view program, std::string_view reason, std::string_view usage) {
  tell(program, std::string(reason) + "; " + std::string(usage));
  return exitStatus::error;
}

namespace {

// One argument that begins with "-": its name, and what follows "=" in it.
struct optionArgument {
  std::string_view name;
  std::optional<std::string_view> value;
};

optionArgument split(std::string_view arg) {
  const auto equals = arg.find('=');
  if (equals == std::string_view::npos || !arg.starts_with("--")) {
    return {arg, std::nullopt};
  }
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// Hands one option its value (the next argument when it was not given after
// "="); the reason of a usage error, if there is one.
std::optional<std::string> takeOption(const optionRule& rule, std::optional<std::string_view> value,
                                      std::span<char* const> args, std::size_t& at) {
  if (rule.needs.empty()) {
    if (value) {
      return std::string(rule.name) + " takes no value";
    }
    return rule.take(std::string_view());
  }
  if (!value) {
    if (at + 1 >= args.size()) {
      return std::string(rule.name) + " needs " + std::string(rule.needs);
    }
    value = args[++at];
  }
  return rule.take(*value);
}

// Help and version, which every program has: the exit status, or nothing
// when `option` is neither.
std::optional<int> sayAbout(const programText& text, const optionArgument& option) {
  if (option.name != "--help" && option.name != "--version") {
    return std::nullopt;
  }
  if (option.value) {
    return usageError(text, std::string(option.name) + " takes no value");
  }
  if (option.name == "--help") {
    return say(text.name, text.help);
  }
  std::string version(text.name);
  version.append(" " FDPRESERVE_VERSION "\n");
  return say(text.name, version);
}

} // namespace

std::variant<std::vector<std::string>, int> scanArguments(const programText& text,
                                                          std::span<const optionRule> rules,
                                                          std::span<char* const> args) {
  std::vector<std::string> operands;
  bool optionsEnd = false;
  // args[0] is the program's own name.
  for (std::size_t at = 1; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    const optionArgument option = split(arg);
    if (const auto status = sayAbout(text, option)) {
      return *status;
    }
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const optionRule& r) {
      return option.name.starts_with("--") && r.name == option.name;
    });
    if (rule == rules.end()) {
      std::string reason = "unknown option '";
      reason.append(arg).push_back('\'');
      return usageError(text, reason);
    }
    if (const auto refused = takeOption(*rule, option.value, args, at)) {
      return usageError(text, *refused);
    }
  }
  if (operands.empty()) {
    return usageError(text, "no " + std::string(text.operand) + " given");
  }
  return operands;
}

optionRule flagRule(std::string_view name, bool& on) {
  return {name, "", [&on](std::string_view) -> std::optional<std::string> {
            on = true;
            return std::nullopt;
          }};
}

int usageError(const programText& text, std::string_view reason) {
  return usageError(text.name, reason, text.usage);
}

std::optional<long> positiveNumber(std::string_view value) {
  long number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || value[0] == '-' || error != std::errc() || stop != end || number < 1) {
    return std::nullopt;
  }
  return number;
}

std::string readInputBytes(const std::string& name) {
  if (name != "-") {
    return inputFile::readBytes(name);
  }
  std::string bytes;
  std::size_t used = 0;
  for (;;) {
    bytes.resize(std::max<std::size_t>(std::size_t{1} << 16, 2 * used));
    errno = 0;
    used += std::fread(bytes.data() + used, 1, bytes.size() - used, stdin);
    if (used < bytes.size()) {
      break;
    }
  }
  if (std::ferror(stdin) != 0) {
    throw failure(name, failure::reasonOf(errno, "read error"));
  }
  bytes.resize(used);
  return bytes;
}

void standardOutput::write(std::string_view bytes) {
  if (error_) {
    return;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    error_ = failure::reasonOf(errno, "write error");
  }
}

void standardOutput::close() {
  errno = 0;
  if (!error_ && std::fclose(stdout) != 0) {
    error_ = failure::reasonOf(errno, "write error");
  }
}

bool standardOutput::closeTold(std::string_view program) {
  close();
  if (error_) {
    tell(program, "standard output: " + *error_);
    return false;
  }
  return true;
}

int say(std::string_view program, std::string_view text) {
  standardOutput out;
  out.write(text);
  if (out.error()) {
    tell(program, "standard output: " + *out.error());
    return exitStatus::error;
  }
  return exitStatus::success;
}

// Reading an input of a few hundred thousand distinct names builds hash
// tables and arrays that grow by doubling, and each doubling takes fresh
// memory. By default the C library maps every large block afresh and returns
// it when freed, so each 4 KiB page of each new block is faulted in on first
// touch: a 14 MB input took 28,000 page faults, which on a virtual machine
// cost as much as reading it. Keeping large blocks on the heap lets a freed
// block serve the next one, and asking for transparent huge pages on the
// heap's reserved space lets one fault bring 2 MiB. The space is reserved
// (not touched), so a small input still uses little memory; where the
// system refuses either request, allocation simply goes on as before.
#if defined(__SANITIZE_ADDRESS__)
#define FDPRESERVE_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define FDPRESERVE_OWN_ALLOCATOR 0
#endif
#endif
#if !defined(FDPRESERVE_OWN_ALLOCATOR) && defined(__GLIBC__)
#define FDPRESERVE_OWN_ALLOCATOR 1
#endif

void prepareMemory() {
#if FDPRESERVE_OWN_ALLOCATOR
  // Blocks beyond this size are still mapped on their own, so that growing
  // one moves its pages instead of copying them.
  constexpr int ownMapping = 64 << 20;
  constexpr int reserve = 1 << 30;
  mallopt(M_MMAP_THRESHOLD, ownMapping);
  mallopt(M_TRIM_THRESHOLD, reserve);
  mallopt(M_TOP_PAD, reserve);
  // A block larger than what the heap has left makes it grow, by the block
  // and the reserve, in one step.
  void* first = std::malloc(std::size_t{1} << 20);
  if (first != nullptr) {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto offset = [](const void* at) {
      return reinterpret_cast<std::uintptr_t>(at) % hugePage;
    };
    char* start = static_cast<char*>(first);
    start += (hugePage - offset(start)) % hugePage;
    char* end = static_cast<char*>(sbrk(0));
    end -= offset(end);
    if (end > start) {
      madvise(start, static_cast<std::size_t>(end - start), MADV_HUGEPAGE);
    }
    std::free(first);
  }
  // Past the reserve (or where it was refused, under a cap on the address
  // space), the heap grows as it would have: a pad that the cap cannot hold
  // would turn requests that fit into failures.
  mallopt(M_TOP_PAD, 128 << 10);
#endif
}
