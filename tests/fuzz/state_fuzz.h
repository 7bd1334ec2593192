// What the state-file fuzz targets share: one headless device for the whole
// run, any bytes put in place of one of its files, and names read from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <device/testing.h>

namespace fuzz {

inline const std::string& deviceHome() {
  static device::testing::Session session;
  return session.home();
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The tab-separated fields of the input's first line that are plain
// printable ASCII (a name the device can store), each widened.
inline std::vector<std::wstring> firstLineFields(const uint8_t* data, size_t size) {
  std::vector<std::wstring> fields(1);
  for (size_t i = 0; i < size && data[i] != '\n' && data[i] != '\r'; ++i) {
    if (data[i] == '\t') {
      fields.emplace_back();
      continue;
    }
    if (data[i] < 0x20 || data[i] > 0x7e) return {};
    fields.back() += wchar_t(data[i]);
  }
  return fields;
}

// A value that depends on every byte of the input.
inline uint32_t digest(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

}  // namespace fuzz
