// The built program as a separate process, on pipes: a reader that goes
// away, and a last line without a newline.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// The spawned program gets the test's own environment through this.
extern char** environ;

namespace {

// Every spawned program gets this bundle; the path is fixed when the test is built.
const std::string kBundle = ZVK_TEST_FIXTURES "/bad_input/hostile.bundle";
// A stderr line containing this text is one of the extension's log lines; the first test ignores
// such lines when it looks for the single stop message.
const std::string kLogSource =
    " com.orvane.notification-service-extension ZVKNotificationExtensionCat: ";

// The test process ignores SIGPIPE so that feeding a program that has gone
// gives EPIPE; the program itself starts with the default action, so it
// only survives a closed output if it ignores SIGPIPE on its own.
class ScopedIgnoreSigpipe {
 public:
  // signal() returns the disposition that was in force, so the destructor can put it back when the
  // test ends.
  ScopedIgnoreSigpipe() { previous_ = ::signal(SIGPIPE, SIG_IGN); }
  ~ScopedIgnoreSigpipe() { ::signal(SIGPIPE, previous_); }

 private:
  sighandler_t previous_;
};

// Starts ZVK_PROGRAM with its stdin, stdout and stderr on three pipes and holds the parent's end
// of each. The destructor closes them, then kills and reaps the child if wait() has not already
// done so. Copying is deleted because two copies would close the same descriptors and kill the
// same pid.
class Program {
 public:
  explicit Program(std::vector<std::string> options) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's ends out of the child; the dup2 actions still give the child
    // plain descriptors 0, 1 and 2. If a call fails, the fields stay -1.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Ignored signals stay ignored across exec, so without POSIX_SPAWN_SETSIGDEF the child would
    // inherit the SIG_IGN set by ScopedIgnoreSigpipe, and the test would no longer check the
    // program's own handling of SIGPIPE.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // The bundle and locale are fixed, and the caller's options follow them, e.g. {"--log-level",
    // "error"}.
    std::vector<std::string> arguments{ZVK_PROGRAM, "--bundle", kBundle, "--locale", "en"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings in arguments, which outlive the posix_spawn call.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number rather than setting errno.
    const int spawned =
        posix_spawn(&pid_, ZVK_PROGRAM, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends were closed just above, so the program sees EOF once input_ closes, and the
    // reads here see EOF once the program exits.
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << ZVK_PROGRAM;
      pid_ = -1;
    }
  }

  // Closing input first gives a still-running program EOF; SIGKILL and waitpid then make sure no
  // child outlives the test unreaped.
  ~Program() {
    closeInput();
    closeOutput();
    if (error_ >= 0) ::close(error_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Writes all of `text` to the program's input; false once it is gone.
  bool feed(std::string_view text) {
    // write may write only part of the text or block while the pipe is full, so the loop writes
    // until all is written. With SIGPIPE ignored, writing after the program has gone fails with
    // EPIPE, and feed returns false.
    while (!text.empty()) {
      const ssize_t n = ::write(input_, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // closeFd sets the field to -1, so a second close, here or in the destructor, does nothing.
  void closeInput() { closeFd(input_); }
  void closeOutput() { closeFd(output_); }

  // Blocks until EOF, which comes only when every write end is closed, in practice when the
  // program exits. The tests therefore call it on a thread of its own, or a full pipe could stall
  // both sides.
  static std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int outputFd() const { return output_; }
  int errorFd() const { return error_; }

  // The wait status, or -1 if the program is still running after `limit`
  // (it is then killed).
  int wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  static void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
};

// One newline-terminated request; requestLine(2) has identifier "r-2" and asks for NewMessage with
// the argument "Ana".
std::string requestLine(int i) {
  return R"({"identifier":"r-)" + std::to_string(i) +
         R"(","content":{"userInfo":{"ZVKUserNotificationFormatStringKey":"NewMessage","ZVKUserNotificationFormatStringArgsKey":["Ana"]}}})"
         "\n";
}

TEST(ClosedOutputTest, ReaderThatGoesAwayStopsTheProgramWithOneMessage) {
  ScopedIgnoreSigpipe ignore;
  Program program({});
  // Once the only read end is closed, every write the program makes to stdout fails, or raises
  // SIGPIPE.
  program.closeOutput();  // nobody will ever read an answer
  std::string error;
  // Draining stderr at the same time keeps the program from blocking on a full stderr pipe.
  std::thread errorReader([&] { error = Program::readAll(program.errorFd()); });
  // Feeding stops early when write fails, which shows that the program has gone; 200000 lines is
  // the limit if it never stops.
  int fed = 0;
  while (fed < 200000 && program.feed(requestLine(fed))) ++fed;
  program.closeInput();
  const int status = program.wait(std::chrono::seconds(60));
  errorReader.join();

  // A default SIGPIPE action would end the program by signal; the test wants an exit with a
  // nonzero status.
  ASSERT_NE(status, -1) << "the program did not stop";
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_LT(fed, 200000) << "the program read every line without stopping";
  // Log lines may come before it; exactly one other line, the reason.
  std::vector<std::string> others;
  // Splits on '\n'; a final line without a newline is still taken, and a trailing newline adds no
  // empty line, e.g. "a\nb\n" gives "a" and "b".
  std::size_t start = 0;
  while (start < error.size()) {
    std::size_t end = error.find('\n', start);
    if (end == std::string::npos) end = error.size();
    const std::string line = error.substr(start, end - start);
    if (line.find(kLogSource) == std::string::npos) others.push_back(line);
    start = end + 1;
  }
  EXPECT_EQ(others, std::vector<std::string>{
                        "OrvaneNotificationServiceExtension: cannot write to the output; stopping"})
      << error.substr(0, 2000);
}

// Checks that input ending without a newline still gets its last request answered, and that each
// answer ends with one.
TEST(ClosedOutputTest, LastLineWithoutNewlineIsAnswered) {
  ScopedIgnoreSigpipe ignore;
  Program program({"--log-level", "error"});
  std::string output;
  std::string error;
  std::thread outputReader([&] { output = Program::readAll(program.outputFd()); });
  std::thread errorReader([&] { error = Program::readAll(program.errorFd()); });
  std::string last = requestLine(2);
  // Drops the trailing "\n", so the second request ends the input unterminated.
  last.pop_back();
  EXPECT_TRUE(program.feed(requestLine(1) + last));
  program.closeInput();
  const int status = program.wait(std::chrono::seconds(60));
  outputReader.join();
  errorReader.join();

  // && makes the WIFEXITED check run only when wait did not time out.
  ASSERT_TRUE(status != -1 && WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << error;
  // At log level error, a normal run must write nothing to stderr.
  EXPECT_EQ(error, "");
  const std::string userInfo =
      R"("userInfo":{"ZVKUserNotificationFormatStringKey":"NewMessage","ZVKUserNotificationFormatStringArgsKey":["Ana"]})";
  EXPECT_EQ(output, R"({"identifier":"r-1","content":{"body":"New message from Ana",)" +
                        userInfo + "}}\n" +
                        R"({"identifier":"r-2","content":{"body":"New message from Ana",)" +
                        userInfo + "}}\n");
}

}  // namespace
