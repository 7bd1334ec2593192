// The device's state files and their writes: a write goes to a temporary
// file of its own that is then renamed over the old one, so a crash leaves
// the old file or the new one, and never touches a file planted in the way.
#pragma once

#include <map>
#include <string>

#include "files/regular_file.h"

namespace device::system {

// The path of `name` in the device home.
std::string stateFilePath(const std::string& name);
// Replaces the file with `text`; false (and the old file untouched) on
// failure, with the reason in `why`.
bool writeStateFile(const std::string& path, const std::string& text, std::string* why = nullptr);
// Removes the temporary files that writes of ended processes left in
// `folder` (a killed run's); the files of running writers stay.
void removeStaleTemporaries(const std::string& folder);

// The device's own state file `name` (registry, volume): read from and
// written to the device home, or, while an overlay is set, to the overlay
// alone, so that a replay starts from the recorded state and changes nothing.
// A file that is there but cannot be read (not a regular file, over 1 MB)
// is Refused and named once on standard error; so is a write that fails (a
// full disk), once until one succeeds again.
files::Read readState(const std::string& name, std::string& text);
bool writeState(const std::string& name, const std::string& text);
void setStateOverlay(std::map<std::string, std::string>* files);

}  // namespace device::system
