// peakrun PROGRAM [ARG ...]
//
// Runs PROGRAM with its standard output and error sent to /dev/null, waits
// for it, and prints "WALL_NS PEAK_KIB": its wall time in nanoseconds and its
// peak resident memory in KiB. Exits with PROGRAM's status (127 when it could
// not be run, 128 + N when signal N ended it).
//
// The benchmark starts programs through this one because the kernel counts,
// in a child's peak, the resident pages it inherited from its parent until it
// replaces itself with the program: a child forked straight from a benchmark
// that holds a large input would report that input as its own. Started from
// this small process, the program's peak is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: peakrun PROGRAM [ARG ...]\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("peakrun: fork");
    return 127;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0) {
      _exit(127);
    }
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("peakrun: wait4");
    return 127;
  }
  const auto wall = std::chrono::steady_clock::now() - start;
  std::printf(
      "%lld %ld\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count()),
      usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
