// The shell's end-to-end runs: the shell's fixture graphics and tracks as the
// program's only data (or the built assets), and counting what a run left.
#pragma once

#include <string>

#include "app_folder.h"

namespace shell_e2e {

using e2e::RunResult;

class AppFolder : public e2e::AppFolder {
 public:
  // Without `graphics` the fixture's graphics folder is left out.
  explicit AppFolder(bool graphics = true, bool realAssets = false);
};

// Lines of `text` holding `needle`.
int countLines(const std::string& text, const std::string& needle);

}  // namespace shell_e2e
