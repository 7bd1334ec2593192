// The device registry, kept as one line per value in registry.txt:
// root, key, value name and the DWORD in hex, separated by tabs.
#include <device/registry.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "core/api_call.h"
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

// Lines that do not read as a value are skipped (and dropped at the next write).
std::vector<Entry> load() {
  std::vector<Entry> entries;
  std::string text;
  if (!device::system::readState(kFileName, text)) return entries;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    auto parts = fields(line);
    unsigned long data = 0;
    char end = 0;
    if (parts.size() != 4 || std::sscanf(parts[3].c_str(), "%lx%c", &data, &end) != 1 || data > 0xFFFFFFFFul)
      continue;
    entries.push_back({parts[0], parts[1], parts[2], DWORD(data)});
  }
  return entries;
}

bool save(const std::vector<Entry>& entries) {
  std::string text = kHeader;
  for (const Entry& e : entries) {
    char data[16];
    std::snprintf(data, sizeof data, "0x%08X", unsigned(e.data));
    text += e.root + "\t" + e.key + "\t" + e.name + "\t" + data + "\n";
  }
  return device::system::writeState(kFileName, text);
}

Entry* find(std::vector<Entry>& entries, const Entry& wanted) {
  for (Entry& e : entries)
    if (sameName(e.root, wanted.root) && sameName(e.key, wanted.key) && sameName(e.name, wanted.name))
      return &e;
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
  auto entries = load();
  Entry* found = find(entries, wanted);
  if (!found) return REGISTRY_E_NOT_FOUND;
  *data = found->data;
  return S_OK;
}

HRESULT setDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD data) {
  Entry wanted;
  if (FAILED(entryFor(root, subKey, valueName, wanted))) return E_INVALIDARG;
  auto entries = load();
  if (Entry* found = find(entries, wanted))
    found->data = data;
  else
    entries.push_back({wanted.root, wanted.key, wanted.name, data});
  return save(entries) ? S_OK : E_FAIL;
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
