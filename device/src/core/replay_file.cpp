// Reading and writing the replay file. The file is outside input once it
// has been written (a person may edit it), so every line parses whole or is
// named with what is wrong.
#include "core/replay_file.h"

#include <charconv>

#include "core/input_script.h"
#include "core/line_words.h"

namespace device::replay {
namespace {

// Turns a recording into text and back. Writer takes step and line calls as the run happens, packs
// steps into lines and counts repeats of the same line; parse walks the finished text, header
// lines first and body lines after, and expands the repeats into separate items. Both sides must
// agree on the words, the escapes and the repeat rule, so a change to one needs the matching
// change in the other. Parse faults travel back as plain strings, empty meaning good, and parse
// puts the line number in front.
constexpr uint32_t kStepsPerLine = 32;
// Text gathers in memory until it reaches 65536 bytes, so a run that ends without close() loses
// what was still waiting.
constexpr size_t kFlushBytes = 1 << 16;
// Far more than hours of play; a file that asks for more is refused rather
// than filling the memory.
constexpr uint64_t kMaxItems = 50'000'000;

// Succeeds only if the whole word is a number that fits the type: "12x" stops short of the end and
// 4294967296 is out of range for a uint32_t. Twenty characters are enough for the largest
// uint64_t.
template <typename Number>
bool number(std::string_view word, Number& value, int base = 10) {
  if (word.empty() || word.size() > 20) return false;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return ec == std::errc() && end == word.data() + word.size();
}

// A state file's contents on one line: `\n`, `\t`, `\"` and `\\` escaped.
std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + '"';
}

// The inverse of escaped(). It may leave `out` partly filled when it returns false, so callers use
// the result only on success.
bool unescaped(std::string_view text, std::string& out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  out.clear();
  // The bound stops before the closing quote.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash just before the closing quote has nothing to escape: in `"a\"` the step forward
    // lands on the last character and the text is refused.
    if (++i + 1 >= text.size()) return false;
    char e = text[i];
    if (e == 'n') {
      out += '\n';
    } else if (e == 't') {
      out += '\t';
    } else if (e == 'r') {
      out += '\r';
    } else if (e == '"' || e == '\\') {
      out += e;
    } else {
      return false;
    }
  }
  return true;
}

// Parses one header line; returns what is wrong, or empty. `known` is false
// when the line is not a header line at all.
std::string headerLine(const std::vector<std::string_view>& w, std::string_view line, Header& h,
                       bool& known) {
  known = true;
  std::string_view key = w[0];
  if (key == "screen") {
    // A wrong word count gives npos as well, so the next test covers both a missing size and a
    // missing 'x'. "480x800" splits into 480 and 800.
    size_t x = w.size() == 2 ? w[1].find('x') : std::string_view::npos;
    if (x == std::string_view::npos || !number(w[1].substr(0, x), h.screenWidth) ||
        !number(w[1].substr(x + 1), h.screenHeight) || h.screenWidth < 1 || h.screenHeight < 1 ||
        h.screenWidth > 4096 || h.screenHeight > 4096)
      return "screen takes WxH";
    return {};
  }
  if (key == "depth") {
    if (w.size() != 2 || !number(w[1], h.depth) || (h.depth != 16 && h.depth != 32))
      return "depth takes 16 or 32";
    return {};
  }
  if (key == "tick-start") {
    if (w.size() != 2 || !number(w[1], h.tickStart)) return "tick-start takes 0 to 4294967295";
    return {};
  }
  if (key == "audio-offset") {
    if (w.size() != 2 || !number(w[1], h.audioOffsetMs)) return "audio-offset takes milliseconds";
    return {};
  }
  if (key == "clock") {
    if (w.size() != 2) return "clock takes one word";
    h.clock = std::string(w[1]);
    return {};
  }
  if (key == "state") {
    // The contents are cut from the line itself, not from the words, because they may hold spaces.
    // Trailing blanks and a carriage return are trimmed first so that the closing quote is the
    // last character.
    size_t quote = line.find('"');
    std::string contents;
    if (w.size() < 3 || quote == std::string_view::npos ||
        !unescaped(line.substr(quote, line.find_last_not_of(" \t\r") + 1 - quote), contents))
      return "state takes a file name and its contents in double quotes";
    // A second line for the same file name replaces the first.
    h.stateFiles[std::string(w[1])] = contents;
    return {};
  }
  known = false;
  return {};
}

// Reads one word such as "p16" (a poll that moved the clock 16 ms) or "f" (a frame that moved it
// by nothing). The letter is the value of the Step enum, so the cast needs no table.
std::string stepWord(std::string_view word, Item& item) {
  char kind = word[0];
  if (kind != 'p' && kind != 'f' && kind != 'i') return "unknown step \"" + std::string(word) + "\"";
  item.kind = Item::Kind::Step;
  item.step = Step(kind);
  // The caller reuses one item for all the words of a line; without this reset "p16 f" would give
  // the frame the poll's 16 ms.
  item.deltaMs = 0;
  if (word.size() > 1 && !number(word.substr(1), item.deltaMs))
    return "bad clock step \"" + std::string(word) + "\"";
  return {};
}

// One body line into `items`; returns what is wrong, or empty.
std::string bodyLine(const std::vector<std::string_view>& w, std::string_view line, uint32_t lineNumber,
                     std::vector<Item>& items, size_t& lastStepLineStart, size_t& lastStepLineEnd) {
  Item item;
  item.line = lineNumber;
  if (w[0] == "*") {
    uint64_t repeats = 0;
    if (w.size() != 2 || !number(w[1], repeats) || repeats == 0)
      return "* takes how many more times the last step line repeats";
    // An empty range means there has been no step line yet, or that its repeat has already been
    // used. It also keeps the division below from dividing by zero.
    if (lastStepLineEnd == lastStepLineStart) return "* follows no step line";
    size_t begin = lastStepLineStart, end = lastStepLineEnd;
    // Dividing the room left avoids the overflow that multiplying a huge repeat count could cause.
    if (repeats > (kMaxItems - items.size()) / (end - begin)) return "the replay is too long";
    for (uint64_t r = 0; r < repeats; ++r)
      for (size_t i = begin; i < end; ++i) {
        Item copy = items[i];
        // Copies carry the number of the `*` line, so a message about a repeated step points
        // there. For "p16 f" followed by "* 3", six items are added to the two already there.
        copy.line = lineNumber;
        items.push_back(copy);
      }
    // Emptying the range makes a second `*` in a row an error, which is why the writer must give
    // one total per step line.
    lastStepLineStart = lastStepLineEnd = items.size();
    return {};
  }
  if (w[0] == "=") {
    item.kind = Item::Kind::Call;
    size_t at = line.find('=');
    item.call = std::string(line.substr(line.find_first_not_of(" \t", at + 1)));
    while (!item.call.empty() && (item.call.back() == ' ' || item.call.back() == '\r')) item.call.pop_back();
    items.push_back(item);
    return {};
  }
  if (w[0] == "c") {
    item.kind = Item::Kind::Check;
    if (w.size() != 2 || !number(w[1], item.value, 16)) return "c takes a digest in hex";
    items.push_back(item);
    return {};
  }
  // This has to be tested before the step words, since "position" begins with the letter of a poll
  // step.
  if (w[0] == "position") {
    item.kind = Item::Kind::Position;
    if (w.size() != 2 || !number(w[1], item.value)) return "position takes a number of frames";
    items.push_back(item);
    return {};
  }
  // A leading digit marks a device time. The three words handled here are matched first; other
  // timed lines go to the input script's parser.
  if (w[0][0] >= '0' && w[0][0] <= '9') {
    if (w.size() == 2 && (w[1] == "until" || w[1] == "complete" || w[1] == "enter")) {
      if (!number(w[0], item.atMs)) return "bad time \"" + std::string(w[0]) + "\"";
      item.kind = w[1] == "until"      ? Item::Kind::Until
                  : w[1] == "complete" ? Item::Kind::Complete
                                       : Item::Kind::Input;
      item.input.kind = InputEvent::Kind::PointerEnter;
      items.push_back(item);
      return {};
    }
    item.kind = Item::Kind::Input;
    std::string fault = parseInputLine(line, item.atMs, item.input);
    if (!fault.empty()) return fault;
    items.push_back(item);
    return {};
  }
  size_t start = items.size();
  // Checked before anything is added, so one long line cannot carry the list past the limit.
  if (items.size() + w.size() > kMaxItems) return "the replay is too long";
  for (std::string_view word : w) {
    std::string fault = stepWord(word, item);
    if (!fault.empty()) return fault;
    items.push_back(item);
  }
  // Kept as indexes, not pointers, because the vector may move its items as it grows.
  lastStepLineStart = start;
  lastStepLineEnd = items.size();
  return {};
}

}  // namespace

// Starts from a fresh Recording, so header lines that are absent keep their defaults. On failure
// the recording holds whatever was read before the bad line.
bool parse(std::string_view text, Recording& recording, std::string& error) {
  recording = Recording{};
  uint32_t lineNumber = 0;
  bool inBody = false;
  size_t stepStart = 0, stepEnd = 0;
  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (lineNumber == 1) {
      if (line != kVersionLine) {
        error = "replay line 1: not a replay of this device (expected \"" + std::string(kVersionLine) + "\")";
        return false;
      }
      continue;
    }
    // Call and state lines keep their '#' characters; elsewhere '#' starts a comment.
    std::vector<std::string_view> w = lineWords(line);
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] != "=" && w[0] != "state") {
      line = line.substr(0, line.find('#'));
      w = lineWords(line);
    }
    std::string fault;
    bool known = false;
    if (!inBody) fault = headerLine(w, line, recording.header, known);
    // The first line that is not a header line ends the header for good. `known` starts false on
    // each line, so from then on a line such as "depth 16" goes to bodyLine and is refused as an
    // unknown step.
    if (!known) {
      inBody = true;
      fault = bodyLine(w, line, lineNumber, recording.items, stepStart, stepEnd);
    }
    if (!fault.empty()) {
      error = "replay line " + std::to_string(lineNumber) + ": " + fault;
      return false;
    }
  }
  if (lineNumber == 0) {
    error = "replay line 1: the file is empty";
    return false;
  }
  return true;
}

// Gives a line such as "1200 down 10 20". bodyLine has to be able to read back whatever is written
// here.
std::string inputLine(uint32_t atMs, const InputEvent& e) {
  std::string at = std::to_string(atMs) + " ";
  auto point = [&](const char* verb) {
    return at + verb + " " + std::to_string(e.x) + " " + std::to_string(e.y);
  };
  switch (e.kind) {
    case InputEvent::Kind::Down:
      return point("down");
    case InputEvent::Kind::Move:
      return point("move");
    case InputEvent::Kind::Up:
      return point("up");
    case InputEvent::Kind::Key:
      return at + "key " + std::to_string(e.key);
    case InputEvent::Kind::FocusLost:
      return at + "focus lost";
    case InputEvent::Kind::FocusGained:
      return at + "focus gained";
    case InputEvent::Kind::Close:
      return at + "close";
    case InputEvent::Kind::PointerEnter:
      return at + "enter";
  }
  return at;
}

bool Writer::open(const std::string& path, const Header& h, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = "cannot write the replay file " + path;
    return false;
  }
  failed_ = false;
  put(std::string(kVersionLine) + "\n");
  put("screen " + std::to_string(h.screenWidth) + "x" + std::to_string(h.screenHeight) + "\n");
  put("depth " + std::to_string(h.depth) + "\n");
  put("tick-start " + std::to_string(h.tickStart) + "\n");
  put("audio-offset " + std::to_string(h.audioOffsetMs) + "\n");
  put("clock " + h.clock + "\n");
  for (const auto& [name, contents] : h.stateFiles) put("state " + name + " " + escaped(contents) + "\n");
  return true;
}

void Writer::step(Step kind, uint32_t deltaMs) {
  if (!file_) return;
  if (!current_.empty()) current_ += ' ';
  current_ += char(kind);
  // A zero delta is left out; stepWord reads a bare letter as zero.
  if (deltaMs) current_ += std::to_string(deltaMs);
  // A frame closes the line, so steady play gives one short line per frame that can match the one
  // before. Long runs without a frame are cut at 32 steps.
  if (kind == Step::Frame || ++stepsInLine_ >= kStepsPerLine) endStepLine();
}

void Writer::endStepLine() {
  stepsInLine_ = 0;
  if (current_.empty()) return;
  // Three lines of "p16 f" in a row are written once and counted twice, which later becomes "* 2".
  if (current_ == previous_) {
    ++repeats_;
  } else {
    // The count must go out before the new line, or it would repeat the wrong one.
    flushRepeats();
    put(current_ + "\n");
    previous_ = current_;
  }
  current_.clear();
}

void Writer::flushRepeats() {
  if (repeats_) put("* " + std::to_string(repeats_) + "\n");
  repeats_ = 0;
}

// Pending steps and their count go out first, which keeps the items in the order they happened.
void Writer::line(std::string_view text) {
  if (!file_) return;
  endStepLine();
  flushRepeats();
  // Forgetting the last step line makes the next one be written in full. Otherwise its count could
  // follow a `*` already used for that line, which parse refuses.
  previous_.clear();
  put(std::string(text) + "\n");
}

void Writer::put(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() < kFlushBytes) return;
  // A failed write is only remembered here; close() reports it. The buffer is emptied either way,
  // so it doesn't grow on a full disk.
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

bool Writer::close() {
  if (!file_) return true;
  endStepLine();
  flushRepeats();
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    failed_ = true;
  buffer_.clear();
  // stdio may still hold text of its own, so a write error can first show up here.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  previous_.clear();
  return !failed_;
}

}  // namespace device::replay
