// How a run of a device program ends: --until 0 closes it at once; a trace,
// screenshot or recording that cannot be written is said once and ends the
// run with a failure; what the device prints shows outside bytes escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/core_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class Run : public ::testing::Test {
 protected:
  // The probe on the real clock: only the device can end it before a minute.
  std::vector<std::string> probe(std::vector<std::string> options) const {
    std::vector<std::string> argv{coretest::probe(),        "--headless", "--clock", "real", "--device-home",
                                  (root_ / "home").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }
  test_support::TempFolder root_{"beatwick-run"};
};

TEST_F(Run, UntilZeroClosesTheWindowAsSoonAsItIsShown) {
  coretest::Child child(probe({"--until", "0"}));
  EXPECT_EQ(child.wait(5000), 0) << child.output();
  EXPECT_TRUE(child.waitForLine("close 0 0 0", 0)) << child.output();
}

TEST_F(Run, AWriteThatFailsIsSaidOnceAndEndsTheRunWithAFailure) {
  struct Case {
    std::vector<std::string> options;
    std::string said;
    std::string untilMs = "60000";  // a recording's failure may show only when it is closed
  };
  std::string missing = (root_ / "no-such-folder").string();
  const Case cases[] = {
      {{"--trace", "/dev/full"}, "device: cannot write the trace file /dev/full: No space left on device\n"},
      {{"--screenshot", "0:" + missing + "/a.png", "--screenshot", "0:" + missing + "/b.png"},
       "device: cannot save the screenshot " + missing + "/a.png\n"},
      {{"--record", "/dev/full"}, "device: cannot write the replay file /dev/full\n", "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--until", c.untilMs});
    coretest::Child child(probe(options));
    EXPECT_EQ(child.wait(10000), 1) << child.output();
    EXPECT_EQ(count(child.output(), "device: "), 1u) << child.output();
    EXPECT_EQ(count(child.output(), c.said), 1u) << child.output();
  }
}

TEST_F(Run, MessagesShowControlBytesAndBrokenTextEscaped) {
  fs::path script = root_ / "script\x1b[2J\xff\xc3\xa9.txt";
  std::ofstream(script) << "10 down\x01\x7f 1 2\n";
  coretest::Child child(probe({"--input", script.string()}));
  EXPECT_EQ(child.wait(5000), 2);
  std::string expected = coretest::probe() + ": input script line 1: unknown event \"down\\x01\\x7F\"\n";
  EXPECT_EQ(child.output(), expected);

  coretest::Child missing(probe({"--input", script.string() + ".missing"}));
  EXPECT_EQ(missing.wait(5000), 2);
  EXPECT_NE(missing.output().find("script\\x1B[2J\\xFF\xc3\xa9.txt.missing: No such file or directory\n"),
            std::string::npos)
      << missing.output();
}

}  // namespace
