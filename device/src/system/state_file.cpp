// Reading small files whole and atomically replacing the device's state files.
#include "system/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/screen.h"

namespace device::system {
namespace {

std::map<std::string, std::string>* gOverlay = nullptr;

}  // namespace

bool readState(const std::string& name, std::string& text) {
  if (!gOverlay) return readWholeFile(stateFilePath(name), text);
  auto it = gOverlay->find(name);
  if (it == gOverlay->end()) return false;
  text = it->second;
  return true;
}

bool writeState(const std::string& name, const std::string& text) {
  if (!gOverlay) return writeStateFile(stateFilePath(name), text);
  (*gOverlay)[name] = text;
  return true;
}

void setStateOverlay(std::map<std::string, std::string>* files) {
  gOverlay = files;
}

std::string stateFilePath(const std::string& name) {
  return home() + "/" + name;
}

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

bool writeStateFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::string temporary = path + ".tmp." + std::to_string(getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool written = done == text.size() && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace device::system
