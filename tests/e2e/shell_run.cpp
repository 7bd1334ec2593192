// The shell's program folder for its end-to-end tests, and line counting.
#include "shell_run.h"

#include <filesystem>
#include <sstream>

namespace shell_e2e {

namespace fs = std::filesystem;

AppFolder::AppFolder(bool graphics, bool realAssets) : e2e::AppFolder("beatwick-shell") {
  if (realAssets) return;
  const fs::path app = fs::path(BEATWICK_FIXTURES) / "shell" / "app";
  if (graphics) {
    useProgramData(app, /*alone=*/true);
    return;
  }
  // The fixture's tracks without its graphics.
  fs::create_directories(file("data"));
  fs::create_directory_symlink(app / "tracks", file("data/tracks"));
  useProgramData(file("data"), /*alone=*/true);
}

int countLines(const std::string& text, const std::string& needle) {
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
  return n;
}

}  // namespace shell_e2e
