// The device's config file: options and key lines read in order under the
// command line, a bad line named by file and line, and one option rewritten
// in place with the rest of the file kept.
#include <gtest/gtest.h>

#include <device/options.h>

#include <filesystem>
#include <fstream>

#include "backend/sdl/key_map.h"
#include "core/device_config.h"
#include "device/core_fixture.h"
#include "device/core_process.h"
#include "system/state_file.h"

#include <SDL_keycode.h>

namespace {

// The tests put small config files into a scratch folder, read or rewrite them, and check the
// values or the error text that come back. Options flow from the file into an Options object,
// which then serves as the starting point for the command line, while its key lines feed the
// KeyMap. Rewriting goes through writeOption and is checked by reading the file back. The last
// test runs a child program to see a bad line reach its output and exit code.
class ConfigFile : public coretest::DeviceTest {
 protected:
  std::string write(const std::string& text) {
    return coretest::writeFile(makeScratch(), "device.conf", text);
  }
};

TEST_F(ConfigFile, OptionsAndKeysApplyAndTheCommandLineOverridesThem) {
  std::string path = write(
      "# my phone\n"
      "\n"
      "zoom = 2   # a big window\n"
      "  screen=240x320\n"
      "fullscreen = true\n"
      "no-vsync = false\n"
      "scale-quality = linear\n"
      "key.Space = up\n"
      "key.Escape = none\n"
      "key.Keypad 4 = 37\n");
  device::Options o;
  std::string error;
  ASSERT_TRUE(device::readConfigFile(path, o, error)) << error;
  EXPECT_DOUBLE_EQ(o.zoom, 2);
  EXPECT_EQ(o.screenWidth, 240);
  EXPECT_TRUE(o.fullscreen);
  // The no- name is inverted: no-vsync = false leaves vsync on.
  EXPECT_TRUE(o.vsync);
  EXPECT_EQ(o.scaleQuality, device::ScaleQuality::Linear);
  ASSERT_EQ(o.keys.size(), 3u);
  EXPECT_EQ(o.keys[2].desktopKey, "Keypad 4");

  const char* argv[] = {"beatwick", "--zoom", "3", "--headless"};
  // o, as the file filled it, is the base: --zoom 3 replaces the file's 2, while the screen size,
  // not given here, stays 240x320.
  device::ParseResult r = device::parseOptions(4, argv, o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_DOUBLE_EQ(r.options.zoom, 3);
  EXPECT_EQ(r.options.screenHeight, 320);
  EXPECT_EQ(r.options.clock, device::ClockMode::Virtual);

  device::sdl::KeyMap keys(o.keys);
  // A key line takes a name or a number: up gives 38, the code of VK_UP, and 37 is used as it
  // stands.
  EXPECT_EQ(keys.virtualKey(SDLK_SPACE), 38u);
  EXPECT_EQ(keys.virtualKey(SDLK_ESCAPE), 0u);  // taken away
  EXPECT_EQ(keys.virtualKey(SDLK_KP_4), 37u);
  EXPECT_EQ(keys.virtualKey(SDLK_F4), 115u);  // the built-in map stays under them
}

TEST_F(ConfigFile, AMissingFileChangesNothing) {
  device::Options o;
  std::string error;
  EXPECT_TRUE(device::readConfigFile(makeScratch() + "/none/device.conf", o, error));
  // Zero can only be the untouched default, since a file that sets zoom to 0 is refused.
  EXPECT_DOUBLE_EQ(o.zoom, 0);
}

TEST_F(ConfigFile, ABadLineIsNamedByFileAndLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"zoom 2", "line 1: expected name = value, found \"zoom 2\""},
      {"# c\n= 2", "line 2: missing name before ="},
      {"\n\nzoom = 0", "line 3: bad value \"0\" for zoom: expected a number above 0, at most 16"},
      {"sparkle = on", "line 1: unknown option sparkle"},
      {"help = true", "line 1: unknown option help"},
      {"headless = yes", "line 1: bad value \"yes\" for headless: expected true or false"},
      {"key.Bogus Key = up", "line 1: unknown desktop key \"Bogus Key\""},
      {"key.A = sideways", "line 1: bad device key \"sideways\""},
      {"key.A = 256", "line 1: bad device key \"256\""},
  };
  for (auto [text, expected] : cases) {
    std::string path = write(text);
    device::Options o;
    std::string error;
    EXPECT_FALSE(device::readConfigFile(path, o, error)) << text;
    // Searching back from position 0 matches only at the start, so the message may go on after the
    // expected text.
    EXPECT_EQ(error.rfind(path + " " + expected, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST_F(ConfigFile, WritingAnOptionReplacesItsLineAndKeepsTheRest) {
  // audio-offset stands twice: its first line takes -35 and loses the trailing comment, and the
  // later line is dropped, so 12 does not linger as a second value.
  std::string path =
      write("# tuned by hand\nzoom = 2\naudio-offset = 10  # old\nkey.A = left\naudio-offset = 12\n");
  std::string error;
  ASSERT_TRUE(device::config::writeOption(path, "audio-offset", "-35", error)) << error;
  std::string text, why;
  ASSERT_EQ(device::files::readRegular(path, device::files::kStateFileMax, text, why),
            device::files::Read::Ok);
  EXPECT_EQ(text, "# tuned by hand\nzoom = 2\naudio-offset = -35\nkey.A = left\n");
  // depth is not in the file yet, so it is added as a new last line.
  ASSERT_TRUE(device::config::writeOption(path, "depth", "32", error)) << error;
  ASSERT_EQ(device::files::readRegular(path, device::files::kStateFileMax, text, why),
            device::files::Read::Ok);
  EXPECT_TRUE(text.ends_with("key.A = left\ndepth = 32\n")) << text;

  // The folders are missing here, so writeOption has to make them as well as the file.
  std::string fresh = makeScratch() + "/new/beatwick-device/device.conf";
  ASSERT_TRUE(device::config::writeOption(fresh, "zoom", "1.5", error)) << error;
  std::vector<device::config::Entry> entries;
  ASSERT_TRUE(device::config::read(fresh, entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].value, "1.5");
}

TEST_F(ConfigFile, TheProgramReadsItUnderXdgConfigHomeAndStopsOnABadLine) {
  std::string home = makeScratch();
  std::filesystem::create_directories(home + "/beatwick-device");
  coretest::writeFile(home + "/beatwick-device", "device.conf", "screen = 240x320\ndepth = 24\n");
  // The device home and XDG_CONFIG_HOME both point into the scratch folder, which keeps the user's
  // own config out of the result.
  coretest::Child bad({coretest::probe(), "--headless", "--device-home", home}, {"XDG_CONFIG_HOME=" + home});
  EXPECT_EQ(bad.wait(), 2);
  EXPECT_EQ(bad.output(),
            coretest::probe() + ": " + home +
                "/beatwick-device/device.conf line 2: bad value \"24\" for depth: expected 16 or 32\n");
}

}  // namespace
