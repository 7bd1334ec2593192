// The device's start options (the command line of the emulated device, see
// `--help`), and starting and stopping the device inside a process. A program
// gets the device started by the process entry; a unit test starts one itself
// with device::testing::Session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <device/types.h>

namespace device {

enum class ClockMode { Real, Virtual };
enum class AudioMode { Auto, None };
enum class ScaleQuality { Nearest, Linear };

// A desktop key (SDL's key name, "A", "Space", "Keypad 4") as a device key
// (a virtual-key code; 0 takes the desktop key's own meaning away).
struct KeyBinding {
  std::string desktopKey;
  uint32_t virtualKey = 0;
};

struct Screenshot {
  uint32_t atMs = 0;  // device time
  std::string file;   // PNG
};

// A host folder shown read-only at a device folder (--mount, --tracks).
struct Mount {
  std::string deviceFolder;      // a device path, UTF-8
  std::string hostDir;           // absolute
  bool inProgramFolder = false;  // deviceFolder is below the program's own folder
};

struct Options {
  int screenWidth = 480;
  int screenHeight = 800;
  bool screenGiven = false;
  int depth = 16;  // 16: RGB565, 32: XRGB8888
  bool depthGiven = false;
  double zoom = 0;  // 0: fit the desktop, at most 1
  bool headless = false;
  ClockMode clock = ClockMode::Real;  // Virtual by default when headless
  bool clockGiven = false;            // --clock was on the command line
  uint32_t clockStep = 16;            // ms per presented frame on the virtual clock
  uint32_t tickStart = 0;
  bool tickStartGiven = false;
  std::string inputFile;
  bool untilGiven = false;
  uint32_t untilMs = 0;
  std::vector<Screenshot> screenshots;
  std::string traceFile;
  AudioMode audio = AudioMode::Auto;
  // Positive: the music comes that much later against the clock (silence
  // first); negative: it starts that far into the file.
  int32_t audioOffsetMs = 0;
  bool audioOffsetGiven = false;
  // The sound device's buffer, small enough that what the device adds stays
  // within one buffer and 5 ms (bench_audio_latency); a busy desktop may need more.
  uint32_t audioBufferFrames = 256;
  std::string recordFile;  // --record: write a replay of this run
  std::string replayFile;  // --replay: hand a recorded run back
  bool vsync = true;
  bool fullscreen = false;
  ScaleQuality scaleQuality = ScaleQuality::Nearest;
  std::vector<KeyBinding> keys;               // from the config file, in its order
  std::string deviceHome;                     // empty: $XDG_STATE_HOME/beatwick-device
  std::vector<Mount> mounts;                  // in the order given: later ones over earlier ones
  std::vector<std::string> programArguments;  // after `--`: the program's command line
};

// Parses the device's own options. On a bad option or value, returns false
// with one line in `error` (the caller prints it with the usage, status 2).
// `--help` sets `helpRequested`, `--version` `versionRequested`.
struct ParseResult {
  bool ok = true;
  bool helpRequested = false;
  bool versionRequested = false;
  std::string error;
  Options options;
};
// `base` holds what the config file set; the command line overrides it.
DEVICE_API ParseResult parseOptions(int argc, const char* const* argv, const Options& base = Options{});
// The usage line names `program`, then the device's options, one a line.
DEVICE_API std::string usageText(std::string_view program);

// `text` fit for a message on a terminal: control bytes and bytes that are
// not UTF-8 (from scripts, file names, the program) shown as \xNN.
DEVICE_API std::string printable(std::string_view text);

// The device's config file: $XDG_CONFIG_HOME/beatwick-device/device.conf
// (~/.config when XDG_CONFIG_HOME is unset); empty without a home.
DEVICE_API std::string configFilePath();
// Applies the config file to `options`; a missing file changes nothing. A bad
// line: false with "<path> line N: <what is wrong>" in `error`.
DEVICE_API bool readConfigFile(const std::string& path, Options& options, std::string& error);

// Starts the device: backend, clock, input script, trace. Returns false with
// a one-line reason in `error` (for example a malformed input script line).
DEVICE_API bool start(const Options& options, std::string& error);
// Ends the device: closes the window and sound device, flushes the trace.
// False, with one line in `error` (empty when it was reported already), when
// the run's recording could not be written or its replay did not match.
DEVICE_API bool stop(std::string& error);
DEVICE_API void stop();
DEVICE_API const Options& options();

}  // namespace device
