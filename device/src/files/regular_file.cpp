// Regular files only: the name is checked with stat before it is opened,
// and the opened file again with fstat, so that a FIFO or a device put in
// its place between the two is still refused.
#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace device::files {
namespace {

// Why a file of this type is refused; empty for a regular file.
std::string refusal(mode_t type, int& error) {
  if (S_ISREG(type)) return {};
  error = S_ISDIR(type) ? EISDIR : EINVAL;
  return S_ISDIR(type) ? "it is a directory" : "it is not a regular file";
}

int refuse(int fd, int error, const std::string& reason, std::string* why) {
  if (fd >= 0) ::close(fd);
  if (why) *why = reason;
  errno = error;
  return -1;
}

// open(2) flags of an fopen mode; false for a mode fopen would refuse.
bool streamFlags(const std::string& mode, int& flags, std::string& fdopenMode) {
  if (mode.empty()) return false;
  bool plus = mode.find('+') != std::string::npos;
  switch (mode[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  for (char c : mode.substr(1)) {
    if (c == 'x') flags |= O_EXCL;
    if (c != 'x' && c != 'e' && c != 'b' && c != '+') return false;
  }
  fdopenMode = std::string(1, mode[0]) + (plus ? "+" : "");
  return true;
}

}  // namespace

int openRegular(const std::string& path, int flags, mode_t mode, std::string* why) {
  int error = 0;
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0) {
    std::string reason = refusal(before.st_mode, error);
    if (!reason.empty()) return refuse(-1, error, reason, why);
  }
  // Not blocking while it opens: a FIFO swapped in after the stat.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    error = errno;
    return refuse(-1, error, std::strerror(error), why);
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    error = errno;
    return refuse(fd, error, std::strerror(error), why);
  }
  std::string reason = refusal(opened.st_mode, error);
  if (!reason.empty()) return refuse(fd, error, reason, why);
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FILE* openRegularStream(const std::string& path, const std::string& mode) {
  int flags = 0;
  std::string fdopenMode;
  if (!streamFlags(mode, flags, fdopenMode)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = openRegular(path, flags);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, fdopenMode.c_str());
  if (!stream) ::close(fd);
  return stream;
}

bool isRegularFile(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

Read readRegular(const std::string& path, size_t maxBytes, std::string& text, std::string& why) {
  text.clear();
  int fd = openRegular(path, O_RDONLY, 0, &why);
  if (fd < 0) return errno == ENOENT ? Read::Missing : Read::Refused;
  struct stat s {};
  bool tooLarge = ::fstat(fd, &s) == 0 && static_cast<uint64_t>(s.st_size) > maxBytes;
  // The size may change while it is read: the cap holds for what is read.
  char buffer[65536];
  while (!tooLarge) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ::close(fd);
      text.clear();
      return Read::Refused;
    }
    if (n == 0) break;
    tooLarge = text.size() + static_cast<size_t>(n) > maxBytes;
    if (!tooLarge) text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!tooLarge) return Read::Ok;
  text.clear();
  why = "it is larger than " + sizeText(maxBytes);
  return Read::Refused;
}

std::string sizeText(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace device::files
