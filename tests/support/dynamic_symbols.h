// The dynamic symbols a shared library defines, as nm lists them demangled,
// for the tests that hold a library to its interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace test_support {

// Symbols the linker itself adds to every shared object on some versions.
inline const std::set<std::string> kLinkerSymbols = {"__bss_start", "_edata", "_end", "_init", "_fini"};

inline std::set<std::string> definedDynamicSymbols(const std::string& library) {
  std::set<std::string> symbols;
  std::string command = "nm -D --defined-only -C '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return symbols;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <kind> <name>"
    size_t first = text.find(' ');
    size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second == std::string::npos) continue;
    std::string name = text.substr(second + 1);
    if (!kLinkerSymbols.count(name)) symbols.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return symbols;
}

}  // namespace test_support
