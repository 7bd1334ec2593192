// Parser of the --input script. It reads outside input, so every number is
// range-checked and every line either parses whole or names its fault.
#include "core/input_script.h"

#include <charconv>

#include "core/line_words.h"

namespace device {
namespace {

// A point may lie off the screen (a drag that leaves it); it is clamped when
// it is delivered.
bool coordinate(std::string_view word, int& value) {
  // Six characters are just enough for "-65535".
  if (word.empty() || word.size() > 6) return false;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The number must use up the whole word, so "12px" fails although from_chars reads 12 from it.
  return ec == std::errc() && end == word.data() + word.size() && value >= -65535 && value <= 65535;
}

bool number(std::string_view word, uint64_t max, uint64_t& value) {
  // The largest 64-bit value has 20 digits; a 20-digit number above it is caught by the error code
  // from from_chars.
  if (word.empty() || word.size() > 20) return false;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // value may already be written when this is false, so callers use it only on success.
  return ec == std::errc() && end == word.data() + word.size() && value <= max;
}

// Parses one line's words after the time; returns what is wrong, or empty.
std::string parseEvent(const std::vector<std::string_view>& w, InputEvent& event) {
  // Needs at least two words, which parseInputLine checks before it calls.
  std::string_view verb = w[1];
  if (verb == "down" || verb == "move" || verb == "up") {
    if (w.size() != 4) return std::string(verb) + " takes X and Y";
    int x = 0, y = 0;
    if (!coordinate(w[2], x) || !coordinate(w[3], y))
      return "bad point \"" + std::string(w[2]) + " " + std::string(w[3]) + "\"";
    event.kind = verb == "down"   ? InputEvent::Kind::Down
                 : verb == "move" ? InputEvent::Kind::Move
                                  : InputEvent::Kind::Up;
    event.x = x;
    event.y = y;
    return {};
  }
  if (verb == "key") {
    uint64_t vk = 0;
    if (w.size() != 3) return "key takes one virtual-key code";
    // 0 passes the range check of number, so it is refused separately; valid codes run from 1 to
    // 255.
    if (!number(w[2], 255, vk) || vk == 0) return "bad virtual-key code \"" + std::string(w[2]) + "\"";
    event.kind = InputEvent::Kind::Key;
    event.key = static_cast<uint32_t>(vk);
    return {};
  }
  if (verb == "focus") {
    if (w.size() != 3 || (w[2] != "lost" && w[2] != "gained")) return "focus takes lost or gained";
    event.kind = w[2] == "lost" ? InputEvent::Kind::FocusLost : InputEvent::Kind::FocusGained;
    return {};
  }
  if (verb == "close") {
    if (w.size() != 2) return "close takes nothing";
    event.kind = InputEvent::Kind::Close;
    return {};
  }
  return "unknown event \"" + std::string(verb) + "\"";
}

}  // namespace

std::string parseInputLine(std::string_view line, uint32_t& atMs, InputEvent& event) {
  std::vector<std::string_view> w = lineWords(line);
  uint64_t at = 0;
  if (w.empty()) return "missing time";
  // The limit keeps the cast to 32 bits below from cutting the time off.
  if (!number(w[0], UINT32_MAX, at)) return "bad time \"" + std::string(w[0]) + "\"";
  if (w.size() < 2) return "missing event";
  atMs = static_cast<uint32_t>(at);
  return parseEvent(w, event);
}

bool parseInputScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error) {
  events.clear();
  uint32_t last = 0;
  size_t lineNumber = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so messages give the line's place in the
    // file.
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the test for npos, end + 1 would wrap to 0 on a last line with no newline, and the
    // loop would never end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Here a # starts a comment anywhere in the line, even inside a word.
    line = line.substr(0, line.find('#'));
    if (lineWords(line).empty()) continue;
    ScriptEvent event;
    std::string fault = parseInputLine(line, event.atMs, event.event);
    // Equal times are allowed and keep their order; 90 after 100 is refused. onClock relies on
    // this order when it stops at the first event not yet due.
    if (fault.empty() && event.atMs < last)
      fault = "time " + std::to_string(event.atMs) + " goes back before " + std::to_string(last);
    if (!fault.empty()) {
      error = "input script line " + std::to_string(lineNumber) + ": " + fault;
      // A faulty script yields no events at all, not those before the fault.
      events.clear();
      return false;
    }
    last = event.atMs;
    events.push_back(event);
  }
  return true;
}

}  // namespace device
