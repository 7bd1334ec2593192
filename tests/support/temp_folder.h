// A fresh folder under the system's temporary one for a test's files, removed
// with all it holds when the guard goes out of scope, also when a failed
// assertion ended the test early. BEATWICK_KEEP_RUNS=1 keeps it to look at.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class TempFolder {
 public:
  // `prefix`-XXXXXX; an empty path when the folder could not be made.
  explicit TempFolder(const std::string& prefix = "beatwick-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty() && !std::getenv("BEATWICK_KEEP_RUNS")) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// This process's own folder for the files its cases write under fixed names:
// ctest runs the cases of one program side by side, each in a process of
// its own, and they must not write one file in the shared temporary folder.
inline const TempFolder& processFolder() {
  static const TempFolder folder("beatwick-process");
  return folder;
}

}  // namespace test_support
