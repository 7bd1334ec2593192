// A test's own X server (Xvfb on a free display) and the small X clients a
// test runs against it (xdotool, xwd), every wait bounded by a time-out.
// A program using it builds support/x_server.cpp and links Xlib.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace xtest {

inline bool onPath(const char* program) {
  std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The first line where two texts differ, both sides, for a short message.
inline std::string firstDifference(const std::string& a, const std::string& b) {
  size_t start = 0, line = 1;
  while (start < a.size() && start < b.size()) {
    size_t endA = a.find('\n', start), endB = b.find('\n', start);
    std::string left = a.substr(start, endA - start), right = b.substr(start, endB - start);
    if (left != right) return "line " + std::to_string(line) + ": " + left + " | " + right;
    if (endA == std::string::npos || endB == std::string::npos) break;
    start = endA + 1;
    ++line;
  }
  return a.size() == b.size() ? "" : "one ends at line " + std::to_string(line);
}

inline std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The first window of `windowClass` (its WM_CLASS name or class, any case)
// mapped on `display`, as a decimal id: one shown already, or the next whose
// MapNotify arrives within `timeoutMs`; empty when none did. In x_server.cpp,
// with Xlib.
std::string waitForMappedWindow(const std::string& display, const std::string& windowClass, int timeoutMs);

class XServer {
 public:
  // -displayfd 1: Xvfb picks a free display and prints its number once it
  // accepts clients. Its warnings share the pipe, so the number is the first
  // line made of digits alone.
  // `more`: further arguments, such as a font path.
  explicit XServer(const std::string& screen = "1024x1024x24", const std::vector<std::string>& more = {})
      : server_(arguments(screen, more)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (display_.empty() && std::chrono::steady_clock::now() < deadline) {
      server_.readMore(100);
      display_ = displayIn(server_.output());
    }
  }
  ~XServer() {
    server_.terminate();  // lets Xvfb remove its lock and socket
    server_.wait(5000);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  static bool available() { return onPath("Xvfb") && onPath("xdotool") && onPath("xwd"); }
  bool ready() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  std::string log() const { return server_.output(); }

  // Runs an X client against this server: its standard output, trimmed, or
  // empty when it failed or did not end within 5 s.
  std::string run(const std::vector<std::string>& argv) const {
    test_support::Child client(argv, {"DISPLAY=" + display_});
    return client.wait(5000) == 0 ? trimmed(client.output()) : std::string();
  }

  // The first shown window of the class, as xdotool names it: one shown
  // already, or the next the server maps within `timeoutMs`; empty when none.
  std::string findWindow(const std::string& windowClass, int timeoutMs = 20000) const {
    return waitForMappedWindow(display_, windowClass, timeoutMs);
  }

 private:
  // -noreset: without it the server resets whenever its last client leaves,
  // which each short-lived xdotool or xwd run makes happen; a reset compiles
  // the keymap again (an xkbcomp process), and a program connecting
  // meanwhile waits for it, for seconds on a loaded machine.
  static std::vector<std::string> arguments(const std::string& screen, const std::vector<std::string>& more) {
    std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", "1",   "-screen", "0",
                                  screen,          "-nolisten",  "tcp", "-noreset"};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }

  static std::string displayIn(const std::string& output) {
    size_t start = 0;
    while (start < output.size()) {
      size_t end = output.find('\n', start);
      if (end == std::string::npos) return {};  // a line still arriving
      std::string line = output.substr(start, end - start);
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return ":" + line;
      start = end + 1;
    }
    return {};
  }

  test_support::Child server_;
  std::string display_;
};

}  // namespace xtest
