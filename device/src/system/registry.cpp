// The device registry, kept as one line per value in registry.txt:
// root, key, value name and the DWORD in hex, separated by tabs (a line may
// end in CR LF). Lines it cannot read are kept through every write.
#include <device/registry.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "core/api_call.h"
#include "core/utf8.h"
#include "system/state_file.h"

namespace {

constexpr const char* kFileName = "registry.txt";
constexpr const char* kHeader = "# Device registry: root, key, value name and DWORD, separated by tabs.\n";

struct Entry {
  std::string root;
  std::string key;
  std::string name;
  DWORD data = 0;
};

std::string rootName(HKEY root) {
  return root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "";
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool storable(const std::string& name) {
  return name.find_first_of("\t\r\n") == std::string::npos;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    parts.push_back(line.substr(start, tab - start));
  parts.push_back(line.substr(start));
  return parts;
}

// A line of the file as it was read. Only a value that a call changes is
// written anew; every other line (comments, lines that do not read as a
// value) goes back as it stands.
struct Line {
  std::string raw;  // without its line feed
  std::optional<Entry> entry;
  bool changed = false;
};

std::optional<Entry> parseEntry(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return std::nullopt;
  auto parts = fields(std::string(line));
  unsigned long data = 0;
  char end = 0;
  if (parts.size() != 4 || std::sscanf(parts[3].c_str(), "%lx%c", &data, &end) != 1 || data > 0xFFFFFFFFul)
    return std::nullopt;
  return Entry{parts[0], parts[1], parts[2], DWORD(data)};
}

// False when the file is there but cannot be read: then nothing may be
// written over it.
bool load(std::vector<Line>& lines) {
  lines.clear();
  std::string text;
  device::files::Read read = device::system::readState(kFileName, text);
  if (read == device::files::Read::Refused) return false;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    lines.push_back(Line{std::string(line), parseEntry(line)});
  }
  return true;
}

std::string format(const Entry& e) {
  char data[16];
  std::snprintf(data, sizeof data, "0x%08X", unsigned(e.data));
  return e.root + "\t" + e.key + "\t" + e.name + "\t" + data;
}

bool save(const std::vector<Line>& lines) {
  std::string text = lines.empty() ? kHeader : "";
  for (const Line& line : lines) {
    if (!line.changed) {
      text += line.raw + "\n";
      continue;
    }
    bool crlf = !line.raw.empty() && line.raw.back() == '\r';
    text += format(*line.entry) + (crlf ? "\r\n" : "\n");
  }
  return device::system::writeState(kFileName, text);
}

Entry* find(std::vector<Line>& lines, const Entry& wanted, Line** at = nullptr) {
  for (Line& line : lines) {
    Entry* e = line.entry ? &*line.entry : nullptr;
    if (e && sameName(e->root, wanted.root) && sameName(e->key, wanted.key) &&
        sameName(e->name, wanted.name)) {
      if (at) *at = &line;
      return e;
    }
  }
  return nullptr;
}

std::string arguments(HKEY root, LPCWSTR subKey, LPCWSTR valueName) {
  std::string name = rootName(root);
  return device::args(name.empty() ? device::hex(reinterpret_cast<uintptr_t>(root)) : name,
                      device::quoted(subKey), device::quoted(valueName));
}

// The entry a call names, or E_INVALIDARG.
HRESULT entryFor(HKEY root, LPCWSTR subKey, LPCWSTR valueName, Entry& entry) {
  entry.root = rootName(root);
  if (entry.root.empty() || !subKey || !valueName) return E_INVALIDARG;
  entry.key = device::utf8(subKey);
  entry.name = device::utf8(valueName);
  return storable(entry.key) && storable(entry.name) ? S_OK : E_INVALIDARG;
}

HRESULT getDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data) {
  Entry wanted;
  if (FAILED(entryFor(root, subKey, valueName, wanted)) || !data) return E_INVALIDARG;
  std::vector<Line> lines;
  if (!load(lines)) return E_FAIL;
  Entry* found = find(lines, wanted);
  if (!found) return REGISTRY_E_NOT_FOUND;
  *data = found->data;
  return S_OK;
}

HRESULT setDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD data) {
  Entry wanted;
  if (FAILED(entryFor(root, subKey, valueName, wanted))) return E_INVALIDARG;
  std::vector<Line> lines;
  if (!load(lines)) return E_FAIL;
  Line* at = nullptr;
  if (Entry* found = find(lines, wanted, &at)) {
    found->data = data;
    at->changed = true;
  } else {
    wanted.data = data;
    lines.push_back(Line{{}, wanted, true});
  }
  return save(lines) ? S_OK : E_FAIL;
}

}  // namespace

HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data) {
  return device::api::call(
      "RegistryGetDWORD", device::hresult, [&] { return getDWORD(root, subKey, valueName, data); },
      [&] { return arguments(root, subKey, valueName); });
}

HRESULT RegistrySetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD data) {
  return device::api::call(
      "RegistrySetDWORD", device::hresult, [&] { return setDWORD(root, subKey, valueName, data); },
      [&] { return device::args(arguments(root, subKey, valueName), data); });
}
