#include "program.h"

#include <cerrno>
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
