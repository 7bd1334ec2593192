// The words of one line of a device text file (input scripts, replays):
// separated by spaces or tabs, a trailing CR ignored.
#pragma once

#include <string_view>
#include <vector>

namespace device {

inline std::vector<std::string_view> lineWords(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    size_t begin = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > begin) out.push_back(line.substr(begin, i - begin));
  }
  return out;
}

}  // namespace device
