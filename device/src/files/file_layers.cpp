// The layers behind device paths. A name is looked up exactly first and,
// when the host folder has no such entry, by listing the folder and
// comparing without case, so a chart named Track1.TXT is found as the game
// spells it. Names never carry a separator or "..", so a host path built
// here stays inside its layer's folder.
#include "files/file_layers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "core/utf8.h"

namespace device::files {
namespace {

struct Layer {
  Names folder;      // where the layer shows on the device
  std::string host;  // the host folder behind it
};

struct LayerState {
  std::mutex mutex;
  std::string storage;
  std::vector<Mount> mounts;
  std::string programFile;  // empty: the running executable
};

LayerState& state() {
  static LayerState s;
  return s;
}

std::string executablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::string currentProgramFile(const LayerState& s) {
  return s.programFile.empty() ? executablePath() : s.programFile;
}

std::wstring nameOf(const std::string& hostFile) {
  std::wstring name = wide(std::filesystem::path(hostFile).filename().string());
  if (name.size() > 4 && sameName(name.substr(name.size() - 4), L".exe")) name.resize(name.size() - 4);
  return name;
}

Names programFolderOf(const std::string& hostFile) {
  return {L"Program Files", nameOf(hostFile)};
}

// A device folder as written in an option, from the root or, for a mount in
// the program's folder, below it.
Names mountFolder(const Mount& m, const std::string& hostFile) {
  Names folder = m.inProgramFolder ? programFolderOf(hostFile) : Names{};
  if (auto names = splitPath(wide(m.deviceFolder))) folder.insert(folder.end(), names->begin(), names->end());
  return folder;
}

// From the top: storage, the mounts from the last given, the program's folder.
std::vector<Layer> layers(const LayerState& s) {
  std::string program = currentProgramFile(s);
  std::vector<Layer> out;
  if (!s.storage.empty()) out.push_back({{}, s.storage});
  for (auto m = s.mounts.rbegin(); m != s.mounts.rend(); ++m)
    out.push_back({mountFolder(*m, program), m->hostDir});
  if (!program.empty()) out.push_back({programFolderOf(program), programDataFolder(program)});
  return out;
}

bool present(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string child(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The entry of `folder` that is `name` on the device: the exact spelling if
// it is there, else the first (in byte order) that differs only in case.
std::string entryOf(const std::string& folder, const std::wstring& name) {
  std::string exact = child(folder, utf8(name.c_str()));
  if (present(exact)) return exact;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return {};
  std::string best;
  while (dirent* e = ::readdir(listing)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == ".." || !sameName(wide(entry), name)) continue;
    if (best.empty() || entry < best) best = entry;
  }
  ::closedir(listing);
  return best.empty() ? std::string() : child(folder, best);
}

std::string resolve(const std::string& root, const Names& rest) {
  std::string path = root;
  for (const std::wstring& name : rest) {
    path = entryOf(path, name);
    if (path.empty()) return {};
  }
  return path;
}

std::string findIn(const std::vector<Layer>& from, const Names& names) {
  for (const Layer& layer : from) {
    Names rest;
    if (!under(names, layer.folder, rest)) continue;
    if (std::string found = resolve(layer.host, rest); !found.empty()) return found;
  }
  return {};
}

// The storage file of `names`: existing folders found without case, missing
// ones made with the device's spelling.
std::string storageFile(const std::string& storage, const Names& names) {
  std::error_code ec;
  std::filesystem::create_directories(storage, ec);
  std::string path = storage;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string next = entryOf(path, names[i]);
    bool last = i + 1 == names.size();
    if (next.empty()) {
      next = child(path, utf8(names[i].c_str()));
      if (!last && ::mkdir(next.c_str(), 0755) != 0 && errno != EEXIST) return {};
    }
    if (!last && !isFolder(next)) {
      errno = ENOTDIR;
      return {};
    }
    path = next;
  }
  return path;
}

// Copies `from` to `to` through a temporary beside it, so a crash leaves
// either no copy or a whole one.
bool copyUp(const std::string& from, const std::string& to) {
  std::string temporary = to + ".copy-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  ::close(fd);
  std::error_code ec;
  std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || ::rename(temporary.c_str(), to.c_str()) != 0) {
    ::unlink(temporary.c_str());
    errno = ec ? ec.value() : errno;
    return false;
  }
  return true;
}

}  // namespace

void configure(const std::string& storage, const std::vector<Mount>& mounts) {
  LayerState& s = state();
  std::lock_guard lock(s.mutex);
  s.storage = storage;
  s.mounts = mounts;
}

void reset() {
  configure({}, {});
}

void setProgramFile(const std::string& hostFile) {
  LayerState& s = state();
  std::lock_guard lock(s.mutex);
  s.programFile = hostFile;
}

std::wstring programName() {
  LayerState& s = state();
  std::lock_guard lock(s.mutex);
  return nameOf(currentProgramFile(s));
}

Names programFolder() {
  return {L"Program Files", programName()};
}

std::string programDataFolder(const std::string& hostFile) {
  std::filesystem::path folder = std::filesystem::path(hostFile).parent_path();
  std::filesystem::path installed = folder.parent_path() / "share" / utf8(nameOf(hostFile).c_str());
  return isFolder(installed.string()) ? installed.string() : folder.string();
}

std::string hostFile(std::wstring_view devicePath, Access access) {
  std::optional<Names> names = splitPath(devicePath);
  if (!names) {
    errno = EACCES;
    return {};
  }
  LayerState& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<Layer> all = layers(s);
  if (access == Access::Read) {
    std::string found = findIn(all, *names);
    if (found.empty()) errno = ENOENT;
    return found;
  }
  if (s.storage.empty() || names->empty()) {
    errno = s.storage.empty() ? EROFS : EISDIR;
    return {};
  }
  // As on one file system, a file is made only in a folder that exists:
  // storage makes its own copy of a folder that a lower layer shows.
  Names parent(names->begin(), names->end() - 1);
  if (!parent.empty() && !isFolder(findIn(all, parent))) {
    errno = ENOENT;
    return {};
  }
  std::string target = storageFile(s.storage, *names);
  if (target.empty() || access == Access::Create || present(target)) return target;
  std::vector<Layer> below(all.begin() + 1, all.end());
  std::string lower = findIn(below, *names);
  if (!lower.empty() && !copyUp(lower, target)) return {};
  return target;
}

bool exists(std::wstring_view devicePath) {
  return !hostFile(devicePath, Access::Read).empty();
}

}  // namespace device::files
