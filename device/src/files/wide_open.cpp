// Opening the program's device paths: the mode decides the layer (reading
// from the first that holds the file, every write into storage), the text
// reaches the host as UTF-8.
#include <device/files.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include <device/options.h>

#include "core/api_call.h"
#include "core/utf8.h"
#include "files/file_layers.h"
#include "files/regular_file.h"

namespace {

using device::files::Access;

Access accessOf(const std::string& mode) {
  if (mode.find('w') != std::string::npos) return Access::Create;
  if (mode.find('a') != std::string::npos || mode.find('+') != std::string::npos) return Access::Update;
  return Access::Read;
}

// The program never learns that its writes were lost (a log is written
// when it is closed, and fclose's result goes unread), so a file opened for
// writing on a full disk is named on standard error, once.
void warnWhenFull(FILE* stream, const std::string& host) {
  struct statvfs disk {};
  if (::fstatvfs(fileno(stream), &disk) != 0 || disk.f_bavail > 0) return;
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard guard(lock);
  if (!told.insert(host).second) return;
  std::fprintf(stderr, "device: %s is on a full disk: what the program writes to it may be lost\n",
               device::printable(host).c_str());
}

FILE* openWide(const wchar_t* path, const wchar_t* mode) {
  if (!path || !mode) return nullptr;
  // `t` (text) is the platform's; Linux streams are always text and binary alike.
  std::string plain;
  for (char c : device::utf8(mode))
    if (c != 't') plain += c;
  Access access = accessOf(plain);
  // An exclusive create fails on a file that any layer shows, as it would
  // on one file system.
  if (access == Access::Create && plain.find('x') != std::string::npos && device::files::exists(path)) {
    errno = EEXIST;
    return nullptr;
  }
  std::string host = device::files::hostFile(path, access);
  FILE* stream = host.empty() ? nullptr : device::files::openRegularStream(host, plain);
  if (stream && access != Access::Read) warnWhenFull(stream, host);
  return stream;
}

}  // namespace

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  // An injected fault opens nothing, whatever result it names: a made-up
  // stream would be followed by the caller.
  FILE* result = device::fault("_wfopen") ? nullptr : openWide(path, mode);
  return device::api::record(
      "_wfopen", result, [](FILE* f) { return f ? "FILE" : "NULL"; },
      [&] { return device::args(device::quoted(path), device::quoted(mode)); });
}
