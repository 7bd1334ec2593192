// The shell's program folder for its end-to-end tests, and line counting.
#include "shell_run.h"

#include <filesystem>
#include <sstream>

namespace shell_e2e {

namespace fs = std::filesystem;

AppFolder::AppFolder(bool graphics, bool realAssets) : e2e::AppFolder("beatwick-shell") {
  const fs::path app =
      realAssets ? fs::path(BEATWICK_BIN_DIR) : fs::path(BEATWICK_FIXTURES) / "shell" / "app";
  copyIn(app / "tracks", "tracks");
  if (graphics) copyIn(app / "graphics", "graphics");
}

int countLines(const std::string& text, const std::string& needle) {
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
  return n;
}

}  // namespace shell_e2e
