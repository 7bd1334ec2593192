// Device paths: the names of a path on the device's own file system, as the
// program writes them. `\` and `/` both separate; names compare without case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device::files {

using Names = std::vector<std::wstring>;

// The names of `path` from the device's root: empty parts and "." are
// dropped, ".." takes back the name before it. A path without a leading
// separator is read from the root too (the device has no current folder).
// Nothing when ".." would climb above the root.
std::optional<Names> splitPath(std::wstring_view path);

// `\name\name...`; a single `\` for the root.
std::wstring joinPath(const Names& names);

// Whether two names are the same on the device: equal once lower-cased.
bool sameName(std::wstring_view a, std::wstring_view b);

// Whether `names` lies in `folder` (the folder itself included); when it
// does, `rest` holds the names below it.
bool under(const Names& names, const Names& folder, Names& rest);

}  // namespace device::files
