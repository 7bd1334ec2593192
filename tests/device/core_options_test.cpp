// The device's command line and the --input script: good values taken,
// bad ones named in one line, and the process ending with status 2.
#include <gtest/gtest.h>

#include <device/options.h>

#include "core/input_script.h"
#include "device/core_fixture.h"
#include "device/core_process.h"
#include "support/temp_folder.h"

namespace {

// The arguments are taken by value, so putting the program's name in front changes only this copy.
// The tests list just the options, while parseOptions expects the name first, as in main's argv.
device::ParseResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "beatwick");
  return device::parseOptions(static_cast<int>(args.size()), args.data());
}

// The clock's default depends on another option: real normally, virtual with --headless. An
// explicit --clock wins over the choice that --headless makes.
TEST(Options, DefaultsAndHeadlessChoosesTheVirtualClock) {
  device::ParseResult r = parse({});
  // Stops here on a refusal, since the options below would then say nothing about the defaults.
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.screenWidth, 480);
  EXPECT_EQ(r.options.screenHeight, 800);
  EXPECT_EQ(r.options.depth, 16);
  EXPECT_EQ(r.options.clock, device::ClockMode::Real);
  EXPECT_TRUE(r.options.vsync);
  EXPECT_EQ(parse({"--headless"}).options.clock, device::ClockMode::Virtual);
  EXPECT_EQ(parse({"--headless", "--clock", "real"}).options.clock, device::ClockMode::Real);
}

// Mixes the two spellings, "--name value" and "--name=value", in one command line, and gives
// --screenshot and --mount twice to show that they add up rather than replace each other.
TEST(Options, EveryOptionTakesItsValue) {
  device::ParseResult r = parse({"--screen",
                                 "240x320",
                                 "--depth=32",
                                 "--zoom",
                                 "1.5",
                                 "--clock",
                                 "virtual:5",
                                 "--tick-start",
                                 "4294967295",
                                 "--input",
                                 "in.txt",
                                 "--until",
                                 "9000",
                                 "--screenshot",
                                 "100:a.png",
                                 "--screenshot=50:b.png",
                                 "--trace",
                                 "t.txt",
                                 "--audio",
                                 "none",
                                 "--no-vsync",
                                 "--device-home",
                                 "/tmp/h",
                                 "--audio-offset",
                                 "-40",
                                 "--audio-buffer",
                                 "1024",
                                 "--record",
                                 "r.replay",
                                 "--mount",
                                 "\\Storage Card=/media/card",
                                 "--tracks",
                                 "/home/p/song",
                                 "--mount=/Music=rel",
                                 "--",
                                 "x",
                                 "y"});
  ASSERT_TRUE(r.ok) << r.error;
  const device::Options& o = r.options;
  EXPECT_EQ(o.screenWidth, 240);
  EXPECT_EQ(o.screenHeight, 320);
  EXPECT_EQ(o.depth, 32);
  EXPECT_DOUBLE_EQ(o.zoom, 1.5);
  EXPECT_EQ(o.clock, device::ClockMode::Virtual);
  EXPECT_EQ(o.clockStep, 5u);
  // 4294967295 is 2^32 - 1, the largest value a 32-bit tick can have; one more is refused in the
  // test of bad values.
  EXPECT_EQ(o.tickStart, 4294967295u);
  EXPECT_EQ(o.inputFile, "in.txt");
  // A flag of its own tells a given time from none, so the number need not have a special value
  // for "not given".
  EXPECT_TRUE(o.untilGiven);
  EXPECT_EQ(o.untilMs, 9000u);
  ASSERT_EQ(o.screenshots.size(), 2u);
  // Screenshots stay in the order given and are not sorted by time: the one at 50 ms comes second,
  // after the one at 100 ms.
  EXPECT_EQ(o.screenshots[1].atMs, 50u);
  EXPECT_EQ(o.screenshots[1].file, "b.png");
  EXPECT_EQ(o.traceFile, "t.txt");
  EXPECT_EQ(o.audio, device::AudioMode::None);
  EXPECT_FALSE(o.vsync);
  EXPECT_EQ(o.deviceHome, "/tmp/h");
  // A value may begin with a dash: "-40" after --audio-offset is its value, not another option.
  EXPECT_EQ(o.audioOffsetMs, -40);
  EXPECT_EQ(o.audioBufferFrames, 1024u);
  EXPECT_EQ(o.recordFile, "r.replay");
  // Everything after "--" goes to the program untouched, even words that would be unknown options
  // before it.
  EXPECT_EQ(o.programArguments, (std::vector<std::string>{"x", "y"}));
  // Mounts keep their order (later ones over earlier); --tracks is one below the program's folder.
  ASSERT_EQ(o.mounts.size(), 3u);
  // The device folder keeps its leading backslash and its space; the split is at the equals sign.
  EXPECT_EQ(o.mounts[0].deviceFolder, "\\Storage Card");
  EXPECT_EQ(o.mounts[0].hostDir, "/media/card");
  EXPECT_FALSE(o.mounts[0].inProgramFolder);
  // --tracks is stored as a mount too, between the two --mount options as it was given, with
  // inProgramFolder telling it from a folder at the device's root.
  EXPECT_EQ(o.mounts[1].deviceFolder, "tracks");
  EXPECT_EQ(o.mounts[1].hostDir, "/home/p/song");
  EXPECT_TRUE(o.mounts[1].inProgramFolder);
  // A relative host folder is made absolute from the current folder at parsing, so a later change
  // of folder cannot move it.
  EXPECT_EQ(o.mounts[2].hostDir, (std::filesystem::current_path() / "rel").string());
  EXPECT_TRUE(parse({"--help"}).helpRequested);
  EXPECT_TRUE(parse({"--version"}).versionRequested);
}

TEST(Options, BadOptionsAndValuesAreNamed) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--screen", "0x800"}, "bad value \"0x800\" for --screen"},
      {{"--screen", "480"}, "for --screen"},
      {{"--screen", "5000x800"}, "for --screen"},
      {{"--depth", "24"}, "expected 16 or 32"},
      {{"--zoom", "0"}, "for --zoom"},
      {{"--zoom", "nan"}, "for --zoom"},
      {{"--clock", "fast"}, "for --clock"},
      {{"--clock", "virtual:0"}, "for --clock"},
      {{"--tick-start", "-1"}, "for --tick-start"},
      {{"--tick-start", "4294967296"}, "for --tick-start"},
      {{"--until", "soon"}, "for --until"},
      {{"--screenshot", "100"}, "expected MS:FILE.png"},
      {{"--screenshot", "100:shot.jpg"}, "expected MS:FILE.png"},
      {{"--audio", "loud"}, "expected auto or none"},
      {{"--audio-offset", "10001"}, "expected milliseconds, -10000 to 10000"},
      {{"--audio-offset", "--5"}, "for --audio-offset"},
      {{"--audio-buffer", "500"}, "expected a power of two, 64 to 8192"},
      {{"--audio-buffer", "32"}, "for --audio-buffer"},
      {{"--replay", "r", "--until", "5"}, "--replay cannot be combined with --until"},
      {{"--replay", "r", "--record", "s"}, "--replay cannot be combined with --record"},
      {{"--mount", "/card"}, "expected DEVICE_FOLDER=HOST_DIR, inside the device"},
      {{"--mount", "=/card"}, "for --mount"},
      {{"--mount", "\\card="}, "for --mount"},
      {{"--mount", "\\..\\up=/card"}, "for --mount"},
      {{"--tracks="}, "for --tracks"},
      {{"--input"}, "--input needs a value"},
      {{"--input="}, "for --input"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"extra"}, "unknown option extra"},
  };
  for (const Case& c : cases) {
    device::ParseResult r = parse(c.args);
    EXPECT_FALSE(r.ok) << c.args[0];
    // Only a part of the message is compared, so a case can name just the option or the expected
    // form. The message itself is printed when the part is missing.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // The message must hold no line break, because the caller prints it as one line and adds the
    // usage after it.
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

TEST(InputScript, EveryEventKindWithCommentsAndBlankLines) {
  std::vector<device::ScriptEvent> events;
  std::string error;
  // The text mixes spaces and tabs, leading and trailing blanks, a comment after an event, a CR LF
  // ending and a last line without any ending. Two events share the time 20, which is allowed:
  // times may repeat but not go back.
  ASSERT_TRUE(
      device::parseInputScript("# a drag\n\n0 down 1 2\n  10\tmove -5 700 \n10 up 3 4 # lift\r\n"
                               "11 key 117\n20 focus lost\n20 focus gained\n4294967295 close",
                               events, error))
      << error;
  using K = device::InputEvent::Kind;
  // Seven events from nine lines: the comment and the blank line give none. The check stops the
  // test on a wrong count, as the indexes below reach 6.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[1].event.kind, K::Move);
  EXPECT_EQ(events[1].event.x, -5);
  EXPECT_EQ(events[1].event.y, 700);
  EXPECT_EQ(events[3].event.key, 117u);
  // Events at the same time keep the order of their lines, so lost comes before gained.
  EXPECT_EQ(events[4].event.kind, K::FocusLost);
  EXPECT_EQ(events[5].event.kind, K::FocusGained);
  EXPECT_EQ(events[6].atMs, 4294967295u);
  EXPECT_EQ(events[6].event.kind, K::Close);
}

TEST(InputScript, MalformedLinesNameTheirLineAndFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"10 down 1", "input script line 1: down takes X and Y"},
      {"# c\n10 tap 1 2", "input script line 2: unknown event \"tap\""},
      {"x down 1 2", "input script line 1: bad time \"x\""},
      {"-1 close", "input script line 1: bad time \"-1\""},
      {"4294967296 close", "input script line 1: bad time \"4294967296\""},
      {"20 close\n10 close", "input script line 2: time 10 goes back before 20"},
      {"\n\n\n10 move -5 70000", "input script line 4: bad point \"-5 70000\""},
      {"10 key 0", "input script line 1: bad virtual-key code \"0\""},
      {"10 key 256", "input script line 1: bad virtual-key code \"256\""},
      {"10 focus away", "input script line 1: focus takes lost or gained"},
      {"10 close now", "input script line 1: close takes nothing"},
      {"10", "input script line 1: missing event"},
  };
  for (auto [text, expected] : cases) {
    std::vector<device::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(device::parseInputScript(text, events, error)) << text;
    // The whole message is compared here, unlike for the options, so a change of wording must be
    // made in this table too.
    EXPECT_EQ(error, expected);
    // A script is taken whole or not at all: in "20 close\n10 close" the first line is good, yet
    // no event may be left in the list.
    EXPECT_TRUE(events.empty());
  }
}

// Runs the real probe program, so that the exit status and the printed text are checked along with
// the parser's messages.
TEST(Entry, BadOptionOrScriptEndsWithStatusTwoAndOneLine) {
  coretest::Child badOption({coretest::probe(), "--depth", "24"});
  EXPECT_EQ(badOption.wait(), 2);
  // The line break and "usage:" straight after the message show that the message ends there and
  // the usage follows it.
  EXPECT_NE(badOption.output().find("bad value \"24\" for --depth: expected 16 or 32\nusage:"),
            std::string::npos)
      << badOption.output();

  test_support::TempFolder folder("beatwick-core");
  ASSERT_TRUE(folder.made());
  // The first line is good and the second goes back from 10 to 5, so the refusal must come from
  // reading the whole script before the start.
  std::string script = coretest::writeFile(folder.string(), "bad.txt", "10 down 1 2\n5 up 1 2\n");
  coretest::Child badScript(
      {coretest::probe(), "--headless", "--device-home", folder.string(), "--input", script});
  EXPECT_EQ(badScript.wait(), 2);
  EXPECT_NE(badScript.output().find("input script line 2: time 5 goes back before 10\n"), std::string::npos)
      << badScript.output();
  EXPECT_EQ(badScript.output().find("create"), std::string::npos);  // WinMain never ran

  // The temporary folder exists but this name in it was never made. The option parses well, so the
  // fault shows only when the folder is looked for.
  const std::string missing = (folder / "no-such-folder").string();
  coretest::Child badMount(
      {coretest::probe(), "--headless", "--device-home", folder.string(), "--tracks", missing});
  EXPECT_EQ(badMount.wait(), 2);
  EXPECT_NE(badMount.output().find("--tracks " + missing + ": no such folder\n"), std::string::npos)
      << badMount.output();

  coretest::Child help({coretest::probe(), "--help"});
  EXPECT_EQ(help.wait(), 0);
  EXPECT_NE(help.output().find("--screenshot MS:FILE.png"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // output begins with the usage. The name is the last part of the path that was run, without its
  // folders.
  EXPECT_EQ(help.output().rfind("usage: window_probe [device options]", 0), 0u) << "named after the program";
}

}  // namespace
