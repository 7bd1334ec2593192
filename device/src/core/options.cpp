// The device's command line: every option of the emulated device, each value
// checked, a bad one named in one line.
#include <device/options.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "backend/sdl/key_map.h"
#include "core/device_config.h"
#include "core/utf8.h"
#include "files/device_path.h"

namespace device {
namespace {

// Settings come from two sources that share the same checks. readConfigFile runs each config entry
// through applyEntry into an Options, and parseOptions starts from such an Options as its base and
// applies the arguments over it. Both end in applyFlag for switches and applyValue for options
// with a value, so a value is good or bad by the same rule in either place. Single values are
// overwritten by whatever is applied later, while mounts, screenshots and key bindings are
// appended in order. The checks that involve several options run only at the end of parseOptions.
constexpr int kMaxScreenSide = 4096;
constexpr uint64_t kMaxAudioOffsetMs = 10000;

// Accepts plain decimal digits only: from_chars takes no sign, blank or prefix for an unsigned
// type, and the end check refuses anything left over, so "12x" fails. Zero passes, so callers that
// cannot use it test for it themselves. The value may have been written even when false is
// returned.
bool unsignedValue(std::string_view text, uint64_t max, uint64_t& value) {
  // Twenty digits is the length of the largest 64-bit number; a 20-digit text beyond it still
  // fails, through the range error of from_chars.
  if (text.empty() || text.size() > 20) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

// Splits at the first x: "480x800" gives 480 and 800, while "480x800x2" fails because the height
// part "800x2" is not all digits. Nothing is stored until both sides have passed.
bool parseScreen(std::string_view text, Options& o) {
  size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  uint64_t w = 0, h = 0;
  if (!unsignedValue(text.substr(0, x), kMaxScreenSide, w) ||
      !unsignedValue(text.substr(x + 1), kMaxScreenSide, h))
    return false;
  if (w == 0 || h == 0) return false;
  o.screenWidth = static_cast<int>(w);
  o.screenHeight = static_cast<int>(h);
  o.screenGiven = true;
  return true;
}

bool parseZoom(const std::string& text, Options& o) {
  char* end = nullptr;
  double zoom = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5x" leaves end on the x and is
  // refused. It also reads "inf" and "nan", which is why isfinite is needed besides the range.
  if (text.empty() || *end != '\0' || !std::isfinite(zoom) || zoom <= 0 || zoom > 16) return false;
  o.zoom = zoom;
  return true;
}

// "virtual" alone keeps the step already in the options, "virtual:20" sets it to 20, and
// "virtual:" or "virtual:0" is refused.
bool parseClock(std::string_view text, Options& o) {
  o.clockGiven = true;
  if (text == "real") {
    o.clock = ClockMode::Real;
    return true;
  }
  if (text.substr(0, 7) != "virtual") return false;
  o.clock = ClockMode::Virtual;
  if (text.size() == 7) return true;
  uint64_t step = 0;
  // The text is longer than seven characters here, so index 7 exists; it has to be the colon,
  // which turns down words such as "virtually".
  if (text[7] != ':' || !unsignedValue(text.substr(8), 60000, step) || step == 0) return false;
  o.clockStep = static_cast<uint32_t>(step);
  return true;
}

// Only the first colon separates, so the file name may contain more of them: "1500:a:b.png" is
// time 1500 and file "a:b.png".
bool parseScreenshot(std::string_view text, Options& o) {
  size_t colon = text.find(':');
  uint64_t at = 0;
  if (colon == std::string_view::npos || !unsignedValue(text.substr(0, colon), UINT32_MAX, at)) return false;
  std::string_view file = text.substr(colon + 1);
  // More than four characters means that something stands before the extension; ".png" alone is
  // refused. The comparison is case-sensitive.
  if (file.size() <= 4 || file.substr(file.size() - 4) != ".png") return false;
  o.screenshots.push_back(Screenshot{static_cast<uint32_t>(at), std::string(file)});
  return true;
}

bool parseAudioOffset(std::string_view text, Options& o) {
  bool negative = !text.empty() && text[0] == '-';
  uint64_t ms = 0;
  // The minus is cut off first because unsignedValue takes no sign. A lone "-" leaves an empty
  // text and "--5" leaves "-5", and both fail.
  if (!unsignedValue(negative ? text.substr(1) : text, kMaxAudioOffsetMs, ms)) return false;
  // The limit of 10000 is checked on the magnitude, so the cast and the negation cannot overflow:
  // "-250" becomes 250, then -250.
  o.audioOffsetMs = negative ? -static_cast<int32_t>(ms) : static_cast<int32_t>(ms);
  o.audioOffsetGiven = true;
  return true;
}

// DEVICE_FOLDER=HOST_DIR; the host folder is made absolute, so the mount
// means the same whatever the program does later.
bool parseMount(const std::string& text, Options& o) {
  // The first equals sign separates, so the host folder may contain one but the device folder may
  // not. Both sides must be non-empty.
  size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) return false;
  std::string folder = text.substr(0, equals);
  if (!files::splitPath(wide(folder))) return false;
  std::error_code ec;
  // absolute() only completes the path from the current directory; it does not check that the
  // folder exists.
  std::string host = std::filesystem::absolute(text.substr(equals + 1), ec).string();
  if (ec) return false;
  o.mounts.push_back(Mount{folder, host, false});
  return true;
}

// Applies one option with its value; returns what a good value looks like
// when the value is bad.
const char* applyValue(std::string_view name, const std::string& value, Options& o) {
  uint64_t n = 0;
  if (name == "--screen") return parseScreen(value, o) ? nullptr : "WxH, each 1 to 4096";
  if (name == "--depth") {
    if (value != "16" && value != "32") return "16 or 32";
    o.depth = value == "16" ? 16 : 32;
    o.depthGiven = true;
    return nullptr;
  }
  if (name == "--zoom") return parseZoom(value, o) ? nullptr : "a number above 0, at most 16";
  if (name == "--clock")
    return parseClock(value, o) ? nullptr : "real, virtual or virtual:STEP (1 to 60000 ms)";
  if (name == "--tick-start" || name == "--until") {
    if (!unsignedValue(value, UINT32_MAX, n)) return "milliseconds, 0 to 4294967295";
    if (name == "--until") {
      o.untilGiven = true;
      o.untilMs = static_cast<uint32_t>(n);
    } else {
      o.tickStart = static_cast<uint32_t>(n);
      o.tickStartGiven = true;
    }
    return nullptr;
  }
  if (name == "--screenshot") return parseScreenshot(value, o) ? nullptr : "MS:FILE.png";
  if (name == "--audio") {
    if (value != "auto" && value != "none") return "auto or none";
    o.audio = value == "auto" ? AudioMode::Auto : AudioMode::None;
    return nullptr;
  }
  if (name == "--scale-quality") {
    if (value != "nearest" && value != "linear") return "nearest or linear";
    o.scaleQuality = value == "nearest" ? ScaleQuality::Nearest : ScaleQuality::Linear;
    return nullptr;
  }
  if (name == "--audio-offset") return parseAudioOffset(value, o) ? nullptr : "milliseconds, -10000 to 10000";
  if (name == "--audio-buffer") {
    // A power of two has a single bit set, so n & (n - 1) is 0: 256 & 255 is 0, while 300 & 299 is
    // 296. Zero would pass that test as well, but the lower bound of 64 has already excluded it.
    if (!unsignedValue(value, 8192, n) || n < 64 || (n & (n - 1)) != 0) return "a power of two, 64 to 8192";
    o.audioBufferFrames = static_cast<uint32_t>(n);
    return nullptr;
  }
  if (name == "--mount") return parseMount(value, o) ? nullptr : "DEVICE_FOLDER=HOST_DIR, inside the device";
  // The options above refuse an empty value through their own checks. Those below take any text as
  // a file or folder, so this one test serves them all.
  if (value.empty()) return "a non-empty value";
  if (name == "--tracks") {
    std::error_code ec;
    o.mounts.push_back(Mount{"tracks", std::filesystem::absolute(value, ec).string(), true});
    return nullptr;
  }
  if (name == "--record") o.recordFile = value;
  if (name == "--replay") o.replayFile = value;
  if (name == "--input") o.inputFile = value;
  if (name == "--trace") o.traceFile = value;
  if (name == "--device-home") o.deviceHome = value;
  return nullptr;
}

// Has to agree with applyValue: a name listed here without a branch there would be accepted with
// any non-empty value and do nothing, and a branch for a name not listed here is never reached.
bool takesValue(std::string_view name) {
  for (const char* option :
       {"--screen", "--depth", "--zoom", "--clock", "--tick-start", "--input", "--until", "--screenshot",
        "--trace", "--audio", "--device-home", "--scale-quality", "--audio-offset", "--audio-buffer",
        "--record", "--replay", "--mount", "--tracks"})
    if (name == option) return true;
  return false;
}

// Each name needs its line in applyFlag too. The command line can only turn these on; the config
// file can also set them to false.
constexpr std::string_view kFlags[] = {"--headless", "--no-vsync", "--fullscreen"};

bool isFlag(std::string_view name) {
  for (std::string_view flag : kFlags)
    if (name == flag) return true;
  return false;
}

// An option without a value, turned on or (from the config file) off.
void applyFlag(std::string_view name, bool on, Options& o) {
  if (name == "--headless") o.headless = on;
  // The option is worded as a negative and the field is not, so "no-vsync = false" in the config
  // file turns vsync on.
  if (name == "--no-vsync") o.vsync = !on;
  if (name == "--fullscreen") o.fullscreen = on;
}

// The device's keys by name, or by virtual-key code.
bool deviceKey(std::string_view text, uint32_t& vk) {
  const std::pair<std::string_view, uint32_t> names[] = {
      {"left", 37},  {"up", 38},         {"right", 39},        {"down", 40},
      {"back", 115}, {"volume-up", 117}, {"volume-down", 118}, {"none", 0},
  };
  for (auto [name, code] : names) {
    if (text != name) continue;
    vk = code;
    return true;
  }
  uint64_t n = 0;
  // Code 0 is what "none" stands for, so a numeric 0 is refused and "none" is the one way to write
  // it.
  if (!unsignedValue(text, 255, n) || n == 0) return false;
  vk = static_cast<uint32_t>(n);
  return true;
}

// One line of the config file; what is wrong with it, or empty.
std::string applyEntry(const config::Entry& e, Options& o) {
  if (e.name.starts_with("key.")) {
    // The part after "key." names the desktop key and the value names the device key, as in "key.a
    // = left", which binds the desktop key "a" to code 37.
    std::string desktop = e.name.substr(4);
    KeyBinding binding{desktop, 0};
    if (sdl::desktopKeyCode(desktop) == 0) return "unknown desktop key \"" + desktop + "\"";
    if (!deviceKey(e.value, binding.virtualKey))
      return "bad device key \"" + e.value +
             "\": expected left, up, right, down, back, volume-up, volume-down, none or a code 1 to 255";
    // Bindings are appended without looking for an earlier one of the same desktop key, so
    // duplicates stay in the list in file order.
    o.keys.push_back(binding);
    return {};
  }
  // Config names are the command-line names without the dashes: "screen" is looked up as
  // "--screen". Help and version are in neither list, so here they are unknown options.
  std::string name = "--" + e.name;
  if (isFlag(name)) {
    if (e.value != "true" && e.value != "false")
      return "bad value \"" + e.value + "\" for " + e.name + ": expected true or false";
    applyFlag(name, e.value == "true", o);
    return {};
  }
  if (!takesValue(name)) return "unknown option " + e.name;
  if (const char* expected = applyValue(name, e.value, o))
    return "bad value \"" + e.value + "\" for " + e.name + ": expected " + expected;
  return {};
}

}  // namespace

std::string configFilePath() {
  return config::defaultPath();
}

// Stops at the first bad entry and reports its line. The entries before it have already changed
// the options by then, so after false the caller should not treat them as untouched.
bool readConfigFile(const std::string& path, Options& options, std::string& error) {
  std::vector<config::Entry> entries;
  if (!config::read(path, entries, error)) return false;
  for (const config::Entry& e : entries) {
    std::string wrong = applyEntry(e, options);
    if (wrong.empty()) continue;
    error = path + " line " + std::to_string(e.line) + ": " + wrong;
    return false;
  }
  return true;
}

// Arguments are applied from left to right and the first bad one ends the parse with ok false and
// an error. Asking for help or the version only sets a mark, so a later bad option is still
// reported.
ParseResult parseOptions(int argc, const char* const* argv, const Options& base) {
  ParseResult r;
  r.options = base;
  // What the config file set is not "given": a replay takes the recording's.
  r.options.screenGiven = r.options.depthGiven = r.options.tickStartGiven = r.options.audioOffsetGiven =
      false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      // Everything after "--" belongs to the program and is passed on unread, even where it looks
      // like a device option.
      for (++i; i < argc; ++i) r.options.programArguments.emplace_back(argv[i]);
      break;
    }
    if (arg == "--help" || arg == "-h") {
      r.helpRequested = true;
      continue;
    }
    if (arg == "--version") {
      r.versionRequested = true;
      continue;
    }
    if (isFlag(arg)) {
      applyFlag(arg, true, r.options);
      continue;
    }
    // Both "--screen=480x800" and "--screen 480x800" work. Without an equals sign, find gives npos
    // and the name is the whole argument. Only the first equals sign counts, so "--mount=a=b" has
    // the value "a=b".
    std::string_view name = arg.substr(0, arg.find('='));
    if (!takesValue(name)) {
      r.ok = false;
      r.error = "unknown option " + std::string(arg);
      return r;
    }
    std::string value;
    if (name.size() < arg.size()) {
      value = std::string(arg.substr(name.size() + 1));
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it starts with, which lets "--audio-offset -250"
      // through.
      value = argv[++i];
    } else {
      r.ok = false;
      r.error = std::string(name) + " needs a value";
      return r;
    }
    if (const char* expected = applyValue(name, value, r.options)) {
      r.ok = false;
      r.error = "bad value \"" + value + "\" for " + std::string(name) + ": expected " + expected;
      return r;
    }
  }
  // Decided after the loop so that the order of the arguments does not matter: "--headless" alone
  // means the virtual clock, while "--headless --clock real" keeps the real one.
  if (r.options.headless && !r.options.clockGiven) r.options.clock = ClockMode::Virtual;
  const Options& o = r.options;
  if (!o.replayFile.empty()) {
    // Names the first clash in this order; with both --record and --until given, only --record is
    // mentioned.
    const char* clash = !o.recordFile.empty()  ? "--record"
                        : !o.inputFile.empty() ? "--input"
                        : o.untilGiven         ? "--until"
                        : o.clockGiven         ? "--clock"
                                               : nullptr;
    if (clash) {
      r.ok = false;
      r.error =
          std::string("--replay cannot be combined with ") + clash + ": the recording fixes what it does";
    }
  }
  return r;
}

// The defaults in brackets are plain text, not read from Options, so changing a default or a limit
// means changing it here as well.
std::string usageText(std::string_view program) {
  return "usage: " + std::string(program.empty() ? "program" : program) +
         " [device options] [-- program arguments]\n"
         "  --screen WxH              device screen in pixels (480x800)\n"
         "  --depth 16|32             display format: RGB565 or XRGB8888 (16)\n"
         "  --zoom F                  window size = screen x F (fits the desktop)\n"
         "  --headless                no window and no sound device\n"
         "  --clock real|virtual[:STEP]  tick source; virtual moves STEP ms (16) per frame\n"
         "                            (real; virtual with --headless)\n"
         "  --tick-start N            first GetTickCount value (0)\n"
         "  --input FILE              scripted input, one timed event a line\n"
         "  --until MS                send WM_CLOSE to the window at device time MS\n"
         "  --screenshot MS:FILE.png  save the screen at device time MS (repeatable)\n"
         "  --trace FILE              record the device calls to FILE\n"
         "  --audio auto|none         sound device, or a silent output (auto)\n"
         "  --audio-offset MS         music MS later (or earlier, negative) against the clock (0)\n"
         "  --audio-buffer FRAMES     the sound device's buffer, a power of two (256)\n"
         "  --record FILE             write a replay of this run to FILE\n"
         "  --replay FILE             run again exactly as recorded in FILE\n"
         "  --no-vsync                present without waiting for the display\n"
         "  --fullscreen              start in full screen (F11 or Alt+Enter toggles it)\n"
         "  --scale-quality nearest|linear  how the window scales the screen (nearest)\n"
         "  --device-home DIR         persistent device state ($XDG_STATE_HOME/beatwick-device)\n"
         "  --mount DEVICE=HOST       show the host folder HOST read-only at the device folder\n"
         "                            DEVICE (repeatable; later mounts over earlier ones)\n"
         "  --tracks DIR              play the chart and music in DIR: DIR over the program's\n"
         "                            tracks folder\n"
         "  --help                    this text\n"
         "  --version                 the program's name and version\n"
         "Options may also be set in $XDG_CONFIG_HOME/beatwick-device/device.conf\n"
         "(one \"name = value\" line each; the command line overrides them).\n";
}

}  // namespace device
