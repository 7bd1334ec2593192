// Splitting and comparing device paths. Everything here is pure text: no
// host file is looked at.
#include "files/device_path.h"

#include <cwctype>

namespace device::files {

// Breaks a device path into names, joins them again and tests whether one path lies in another.
// Working on whole names makes `\a/b\..\c\` and `a/c` both {a, c}, and keeps `ab` from counting as
// inside `a`.
std::optional<Names> splitPath(std::wstring_view path) {
  Names names;
  size_t at = 0;
  // The bound includes path.size(), so a trailing separator yields one last empty part, which is
  // dropped.
  while (at <= path.size()) {
    size_t end = path.find_first_of(L"\\/", at);
    if (end == std::wstring_view::npos) end = path.size();
    std::wstring_view name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (names.empty()) return std::nullopt;
      names.pop_back();
      continue;
    }
    names.emplace_back(name);
  }
  return names;
}

std::wstring joinPath(const Names& names) {
  if (names.empty()) return L"\\";
  std::wstring out;
  for (const std::wstring& name : names) out += L"\\" + name;
  return out;
}

bool sameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

bool under(const Names& names, const Names& folder, Names& rest) {
  if (names.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i)
    if (!sameName(names[i], folder[i])) return false;
  // Written only on success, and in the path's own spelling.
  rest.assign(names.begin() + static_cast<std::ptrdiff_t>(folder.size()), names.end());
  return true;
}

}  // namespace device::files
