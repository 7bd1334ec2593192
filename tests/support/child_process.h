// Running a device program as a child process in a test: its standard
// output read line by line, every wait bounded by a time-out.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class Child {
 public:
  // Runs `argv` with extra environment entries ("NAME=value"); stderr goes
  // to the same pipe as stdout.
  explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Everything read so far.
  const std::string& output() const { return text_; }

  // Reads until a line equal to `line` arrived or the time-out passed.
  bool waitForLine(const std::string& line, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (hasLine(line)) return true;
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return hasLine(line);
    }
  }

  // The exit status, or nothing when it did not end in time (then killed).
  std::optional<int> wait(int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!status_) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = -1;
        return std::nullopt;
      }
      readSome(20);
    }
    while (readSome(0)) {
    }
    return status_ == -1 ? std::nullopt : status_;
  }

  // Reads what arrives within `timeoutMs`; false when nothing did.
  bool readMore(int timeoutMs) { return readSome(timeoutMs); }

  void terminate() {
    if (pid_ > 0 && !status_) kill(pid_, SIGTERM);
  }
  pid_t pid() const { return pid_; }

 private:
  bool hasLine(const std::string& line) const {
    return text_.find("\n" + line + "\n") != std::string::npos || text_.rfind(line + "\n", 0) == 0;
  }
  bool readSome(int timeoutMs) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return false;
    }
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
  std::optional<int> status_;
};

}  // namespace test_support
