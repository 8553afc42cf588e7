// Runs a command (with this process's standard streams) and prints one line
// to stderr: "wall_us=<wall time in microseconds> maxrss_kib=<peak resident
// memory of the command in KiB> cpu_us=<its user and system time> status=<exit
// status>". Exits with the command's status.
//
//   zvk_measure PROGRAM [ARGUMENTS...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 2;
  }
  const auto wall = std::chrono::steady_clock::now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto micros = [](const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_usec;
  };
  std::fprintf(stderr, "wall_us=%lld maxrss_kib=%ld cpu_us=%lld status=%d\n",
               static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::microseconds>(wall).count()),
               usage.ru_maxrss, micros(usage.ru_utime) + micros(usage.ru_stime), code);
  return code;
}
