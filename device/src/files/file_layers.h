// The device's file system: a device path maps to a host file through
// layers, the first that holds the file winning. From the top: the device
// home's storage (every write lands there), the mounted host folders (later
// mounts over earlier ones), then the program's own folder. Only storage is
// ever written; the layers below are read-only.
#pragma once

#include <string>
#include <vector>

#include <device/options.h>

#include "files/device_path.h"

namespace device::files {

// Sets the layers for a run: `storage` is the top layer's host folder
// (created on the first write), `mounts` in the order given.
void configure(const std::string& storage, const std::vector<Mount>& mounts);
// Back to no storage and no mounts (the device stopped).
void reset();

// The program's host file (empty: the running executable) and what follows
// from it: its device name and its read-only folder.
void setProgramFile(const std::string& hostFile);
// The program file's own name, without a final ".exe".
std::wstring programName();
// `\Program Files\<name>`.
Names programFolder();
// The read-only folder of a program file: `<dir>/../share/<name>` when that
// is a folder (an installed program), else the program file's own folder.
std::string programDataFolder(const std::string& hostFile);

enum class Access {
  Read,    // the file of the first layer that holds it
  Create,  // the file in storage, its folders made; a lower layer's file is not copied
  Update,  // as Create, but a file that only a lower layer holds is copied up first
};

// The host file behind `devicePath` for `access`. Empty, with errno set,
// when the path climbs above the device's root (EACCES), when nothing holds
// it for reading (ENOENT), or when storage cannot take it.
std::string hostFile(std::wstring_view devicePath, Access access);
// Whether a layer holds `devicePath` (any kind of file).
bool exists(std::wstring_view devicePath);

}  // namespace device::files
