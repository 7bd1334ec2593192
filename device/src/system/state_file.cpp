// Atomically replacing the device's state files, and tidying up after the
// writes a killed run left half done.
#include "system/state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include <device/options.h>

#include "core/run_state.h"
#include "core/screen.h"

namespace device::system {
namespace {

// Reads and writes small state files by name so that a reader finds either the old text or the new
// one in full. writeStateFile fills a locked temporary beside the target, syncs it, renames it
// over the target and then syncs the folder. readState and writeState add the messages on stderr,
// and turn to the map in gOverlay instead of the disk while one is set. removeStaleTemporaries
// deletes temporaries whose writer has ended and whose lock is free.
constexpr const char* kTemporaryMark = ".tmp.";

std::map<std::string, std::string>* gOverlay = nullptr;

uint64_t randomWord() {
  uint64_t word = 0;
  if (getrandom(&word, sizeof word, GRND_NONBLOCK) == sizeof word) return word;
  static std::atomic<uint64_t> counter{0};
  auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The counter keeps two calls within the same clock tick from giving the same word.
  return now ^ (++counter * 0x9E3779B97F4A7C15ull);
}

// `<path>.tmp.<pid>.<16 hex digits>`, created new: never a file or a link
// that was there before. Locked while it is written, so that a start that
// tidies up leaves it alone.
int createTemporary(const std::string& path, std::string& temporary) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "%d.%016llx", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(randomWord()));
    temporary = path + kTemporaryMark + suffix;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    // Only a name already taken is worth another random suffix; other errors return at once, with
    // errno left for the caller to report.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is repeated, and a short one continues from done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename is an entry in the folder, so the folder needs its own sync to survive a power loss.
// Failure is ignored because the new file is already in place.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The writer's pid in a temporary name (`<name>.tmp.<pid>` or
// `<name>.tmp.<pid>.<16 hex digits>`), or 0 when the name is not ours.
int temporaryWriter(std::string_view name) {
  size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + std::strlen(kTemporaryMark));
  size_t dot = rest.find('.');
  std::string_view pid = rest.substr(0, dot);
  std::string_view hex =
      dot == std::string_view::npos ? std::string_view("0123456789abcdef") : rest.substr(dot + 1);
  if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return 0;
  // Nine digits at most keep atoi within int. "a.txt.tmp.123" gives 123, while "a.txt.tmp.12x"
  // gives 0.
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::atoi(std::string(pid).c_str());
}

bool writerEnded(int pid) {
  // Signal 0 sends nothing and only probes the pid. A process that exists but may not be signalled
  // fails with EPERM, so it counts as running.
  return pid != getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A regular file of ours that no writer holds.
bool abandoned(int folderFd, const char* name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that happens to have such a name.
  int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat s {};
  bool ours = ::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_uid == ::geteuid();
  bool free = ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

files::Read readState(const std::string& name, std::string& text) {
  if (gOverlay) {
    auto it = gOverlay->find(name);
    if (it == gOverlay->end()) return files::Read::Missing;
    text = it->second;
    return files::Read::Ok;
  }
  std::string why;
  std::string path = stateFilePath(name);
  files::Read result = files::readRegular(path, files::kStateFileMax, text, why);
  static std::mutex lock;
  static std::set<std::string> reported;
  std::lock_guard guard(lock);
  // insert reports true only the first time, so each refused path is named once per run.
  if (result == files::Read::Refused && reported.insert(path).second)
    std::fprintf(stderr, "device: cannot read %s: %s\n", printable(path).c_str(), why.c_str());
  return result;
}

bool writeState(const std::string& name, const std::string& text) {
  if (gOverlay) {
    (*gOverlay)[name] = text;
    return true;
  }
  std::string path = stateFilePath(name), why;
  bool written = writeStateFile(path, text, &why);
  // Told once until a write of the file succeeds again: a held volume key
  // asks for a write many times a second.
  static std::mutex lock;
  static std::set<std::string> failing;
  std::lock_guard guard(lock);
  if (written) {
    failing.erase(path);
  } else if (failing.insert(path).second) {
    std::fprintf(stderr, "device: cannot write %s: %s; it keeps what it held before\n",
                 printable(path).c_str(), why.c_str());
  }
  return written;
}

// Only the pointer is kept: the map must outlive its use here, and null switches back to the disk.
void setStateOverlay(std::map<std::string, std::string>* files) {
  gOverlay = files;
}

std::string stateFilePath(const std::string& name) {
  return home() + "/" + name;
}

bool writeStateFile(const std::string& path, const std::string& text, std::string* why) {
  std::error_code ignored;
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent part; "." lets the folder be opened for the sync.
  if (folder.empty()) folder = ".";
  std::filesystem::create_directories(folder, ignored);
  auto fail = [why](int error) {
    if (why) *why = std::strerror(error);
    return false;
  };
  std::string temporary;
  int fd = createTemporary(path, temporary);
  if (fd < 0) return fail(errno);
  // Keeps the first error. The rename happens only when write, sync and close have all succeeded,
  // so on failure the target is untouched and just the temporary is removed.
  int error = 0;
  if (!writeAll(fd, text) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return fail(error);
  }
  syncFolder(folder);
  return true;
}

void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  int folderFd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    int pid = temporaryWriter(entry->d_name);
    // A pid of 0 marks a foreign name and stops here, before kill, where 0 would mean the whole
    // process group.
    if (pid > 0 && writerEnded(pid) && abandoned(folderFd, entry->d_name))
      ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace device::system
