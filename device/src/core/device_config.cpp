// Reading device.conf and replacing one of its lines in place.
#include "core/device_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "system/state_file.h"

namespace device::config {
namespace {

// Reads a config file into entries and rewrites single options in it. Both read and writeOption
// split the text with linesOf and judge each line with parseLine, so they agree on what names an
// option. They differ on a malformed line: read gives up with an error, writeOption copies it
// through.
std::string_view trimmed(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

std::string_view withoutComment(std::string_view line) {
  // A # inside a word belongs to the value: "a = b#c" keeps "b#c", while "a = b #c" gives "b".
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  return line;
}

// One line: false with what is wrong; true with an empty name for a blank line.
bool parseLine(std::string_view raw, Entry& entry, std::string& wrong) {
  std::string_view line = trimmed(withoutComment(raw));
  entry.name.clear();
  entry.value.clear();
  if (line.empty()) return true;
  // Split at the first equals sign, so a value may contain more: "a = b=c" has the value "b=c".
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    wrong = "expected name = value, found \"" + std::string(line) + "\"";
    return false;
  }
  entry.name = trimmed(line.substr(0, equals));
  entry.value = trimmed(line.substr(equals + 1));
  if (entry.name.empty()) {
    wrong = "missing name before =";
    return false;
  }
  return true;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace

std::string defaultPath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    // With neither variable set there is no path, which read takes as a file without entries.
    return {};
  }
  return base + "/beatwick-device/device.conf";
}

bool read(const std::string& path, std::vector<Entry>& entries, std::string& error) {
  entries.clear();
  if (path.empty()) return true;
  std::string text, why;
  files::Read read = files::readRegular(path, files::kStateFileMax, text, why);
  if (read == files::Read::Missing) return true;
  if (read == files::Read::Refused) {
    error = "cannot read " + path + ": " + why;
    return false;
  }
  std::vector<std::string> lines = linesOf(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    Entry entry;
    std::string wrong;
    if (!parseLine(lines[i], entry, wrong)) {
      error = path + " line " + std::to_string(i + 1) + ": " + wrong;
      // All or nothing: entries read before the bad line are not handed out.
      entries.clear();
      return false;
    }
    if (entry.name.empty()) continue;
    // The index counts blank and comment lines too, so the number matches the file.
    entry.line = static_cast<int>(i + 1);
    entries.push_back(std::move(entry));
  }
  return true;
}

bool writeOption(const std::string& path, std::string_view name, std::string_view value, std::string& error) {
  std::string text, why;
  std::error_code ec;
  // Only Refused stops the write, since carrying on would replace a file whose lines could not be
  // read. A missing file is no error.
  if (files::readRegular(path, files::kStateFileMax, text, why) == files::Read::Refused) {
    error = "cannot read " + path + ": " + why;
    return false;
  }
  const std::string replacement = std::string(name) + " = " + std::string(value);
  std::string out;
  bool written = false;
  for (const std::string& line : linesOf(text)) {
    Entry entry;
    std::string wrong;
    // A line that does not parse never counts as a match and is kept as it stands.
    bool same = parseLine(line, entry, wrong) && entry.name == name;
    if (!same) {
      out += line + "\n";
      continue;
    }
    // Setting x to 5 in "x = 1", "y = 2", "x = 3" leaves "x = 5", "y = 2". The whole matching line
    // is replaced, including a comment at its end.
    if (!written) out += replacement + "\n";
    written = true;
  }
  if (!written) out += replacement + "\n";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // What a write of a killed run (a tool that sets an option) left beside it.
  system::removeStaleTemporaries(std::filesystem::path(path).parent_path().string());
  if (!system::writeStateFile(path, out)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace device::config
