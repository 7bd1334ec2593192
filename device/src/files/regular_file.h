// Opening and reading files that must be regular files. A FIFO, a device or
// a directory in their place is refused at once (never opened for reading
// or writing, so nothing blocks), and a whole-file read has a cap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace device::files {

inline constexpr size_t kStateFileMax = size_t{1} << 20;    // registry, volume, listings, config
inline constexpr size_t kScriptFileMax = size_t{64} << 20;  // input scripts, replays

// Opens `path` with open(2) `flags` (O_CLOEXEC is added) when it is, or with
// O_CREAT becomes, a regular file. -1 with errno set on failure: EISDIR for
// a directory, EINVAL for another special file; `why`, when given, says it.
int openRegular(const std::string& path, int flags, mode_t mode = 0666, std::string* why = nullptr);
// The same for stdio: `mode` as fopen's ("r", "rb", "w+", "a", "wx" ...).
FILE* openRegularStream(const std::string& path, const std::string& mode);
// True for a regular file (following links); for libraries that open by
// name themselves.
bool isRegularFile(const std::string& path);

enum class Read { Ok, Missing, Refused };
// The whole file, at most `maxBytes`. Missing when it does not exist;
// Refused with what is wrong in `why` otherwise.
Read readRegular(const std::string& path, size_t maxBytes, std::string& text, std::string& why);

// "1 MB", "64 MB", "512 bytes": a cap for messages.
std::string sizeText(size_t bytes);

}  // namespace device::files
