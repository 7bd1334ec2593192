// Small files of device state in the device home (registry, volume). A write
// goes to a temporary file that is then renamed over the old one, so a crash
// leaves either the old file or the new one, never a torn one.
#pragma once

#include <string>

namespace device::system {

// The path of `name` in the device home.
std::string stateFilePath(const std::string& name);
// The whole file; false when it cannot be read.
bool readStateFile(const std::string& path, std::string& text);
// Replaces the file with `text`; false (and the old file untouched) on failure.
bool writeStateFile(const std::string& path, const std::string& text);

}  // namespace device::system
