// Small files the device reads whole (its state files, the input script) and
// its state files' writes: a write goes to a temporary file that is then
// renamed over the old one, so a crash leaves the old file or the new one.
#pragma once

#include <map>
#include <string>

namespace device::system {

// The path of `name` in the device home.
std::string stateFilePath(const std::string& name);
// The whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string& text);
// Replaces the file with `text`; false (and the old file untouched) on failure.
bool writeStateFile(const std::string& path, const std::string& text);

// The device's own state file `name` (registry, volume): read from and
// written to the device home, or, while an overlay is set, to the overlay
// alone, so that a replay starts from the recorded state and changes nothing.
bool readState(const std::string& name, std::string& text);
bool writeState(const std::string& name, const std::string& text);
void setStateOverlay(std::map<std::string, std::string>* files);

}  // namespace device::system
