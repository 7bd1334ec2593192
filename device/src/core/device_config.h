// The device's config file, device.conf: one `name = value` line per device
// option (the command line's names without the dashes) and `key.<desktop
// key> = <device key>` lines. Tools that change one setting (a calibration,
// say) rewrite that line and keep every other line as the user wrote it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <device/types.h>

namespace device::config {

struct Entry {
  int line = 0;  // 1-based, for messages
  std::string name;
  std::string value;
};

// $XDG_CONFIG_HOME/beatwick-device/device.conf, or ~/.config/... when
// XDG_CONFIG_HOME is unset or empty. This and writeOption are exported for
// the device's tools (beatwick-calibrate writes the audio offset).
DEVICE_API std::string defaultPath();

// The file's entries in order; `#` starts a comment at the start of a line or
// after a blank. A missing file has none. A malformed line: false, with
// "<path> line N: <what is wrong>" in `error`.
bool read(const std::string& path, std::vector<Entry>& entries, std::string& error);

// Sets option `name` to `value`: its first line is replaced (later lines of the
// same name, which would override it, are dropped), or a line is appended.
// Every other line stays as it stands; the file and its folder are created
// when missing, and the write is atomic.
DEVICE_API bool writeOption(const std::string& path, std::string_view name, std::string_view value,
                            std::string& error);

}  // namespace device::config
