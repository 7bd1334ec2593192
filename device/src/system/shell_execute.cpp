// ShellExecuteEx without a shell: an executable file is started directly
// with its argument vector, anything else is handed to xdg-open as one
// argument. No text of the caller ever reaches a command interpreter.
#include <device/shell_execute.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "core/api_call.h"
#include "core/utf8.h"
#include "files/file_layers.h"
#include "system/command_line.h"

// Opens a file, program or URL for the caller and returns without waiting for it to end.
// ShellExecuteEx wraps execute in the traced call; execute checks the record, maps the paths to
// host files and picks one of three routes: a URL to xdg-open, an executable regular file started
// directly, any other existing file to xdg-open. All three end in spawn, which passes this
// process's environment on.
extern char** environ;

namespace {

constexpr DWORD kDeviceRecordSize = 60;

bool isOpenVerb(LPCWSTR verb) {
  if (!verb) return true;
  std::wstring lower;
  for (const wchar_t* c = verb; *c; ++c) lower += wchar_t(std::towlower(wint_t(*c)));
  return lower == L"open";
}

bool looksLikeUrl(const std::string& name) {
  size_t colon = name.find(':');
  // A scheme needs at least one character before the colon. For "C:\a.txt" the prefix "C" passes
  // the loop below, but neither "://" nor "mailto:" matches, so it stays a path.
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i])) && name[i] != '+' && name[i] != '-' &&
        name[i] != '.')
      return false;
  return name.compare(colon, 3, "://") == 0 || name.compare(0, 7, "mailto:") == 0;
}

// Starts the program without waiting; a detached thread reaps it.
bool spawn(const std::string& program, const std::vector<std::string>& arguments, bool searchPath,
           const std::string& directory) {
  std::vector<char*> argv;
  // argv only borrows the strings, so arguments must stay alive and unchanged until the spawn call
  // returns.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder change is carried out in the child; this process keeps its own working directory.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  // The result is an error number, with 0 for success; errno is not used.
  int failed = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                          : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  // Without a wait the ended child would stay behind as a zombie.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

BOOL execute(const SHELLEXECUTEINFO& info) {
  if (info.cbSize != kDeviceRecordSize && info.cbSize != sizeof(SHELLEXECUTEINFO)) return FALSE;
  if (!isOpenVerb(info.lpVerb) || !info.lpFile || !*info.lpFile) return FALSE;
  using device::files::Access;
  std::string directory;
  if (info.lpDirectory && *info.lpDirectory) {
    directory = device::files::hostFile(info.lpDirectory, Access::Read);
    if (directory.empty()) return FALSE;
  }
  std::string name = device::utf8(info.lpFile);
  // Tested before the path mapping below, since a URL names no host file and would have to pass
  // stat.
  if (looksLikeUrl(name)) return spawn("xdg-open", {"xdg-open", name}, true, directory);
  std::string file = device::files::hostFile(info.lpFile, Access::Read);
  if (file.empty()) return FALSE;
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return FALSE;
  // The regular-file test matters because a folder usually has execute permission too; folders go
  // on to xdg-open.
  if (S_ISREG(status.st_mode) && access(file.c_str(), X_OK) == 0) {
    // The program's own path comes first as argv[0]; the split parameters follow.
    std::vector<std::string> arguments{file};
    for (const std::wstring& a :
         device::system::splitCommandLine(info.lpParameters ? info.lpParameters : L""))
      arguments.push_back(device::utf8(a.c_str()));
    return spawn(file, arguments, false, directory);
  }
  // A document: xdg-open must not read a name starting with '-' as an option.
  if (file[0] == '-') file = "./" + file;
  return spawn("xdg-open", {"xdg-open", file}, true, directory);
}

}  // namespace

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
  return device::api::call(
      "ShellExecuteEx", device::boolText, [&] { return info ? execute(*info) : FALSE; },
      [&] {
        if (!info) return std::string("NULL");
        return device::args(
            "cbSize=" + device::decimal(info->cbSize), "fMask=" + device::hex(info->fMask),
            "lpVerb=" + device::quoted(info->lpVerb), "lpFile=" + device::quoted(info->lpFile),
            "lpParameters=" + device::quoted(info->lpParameters), "nShow=" + device::decimal(info->nShow));
      });
}
