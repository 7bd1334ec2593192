// The replay file: what the writer puts down reads back item for item, runs
// of identical frames shrink to one line, and a malformed line is named.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/replay_file.h"
#include "support/temp_folder.h"

namespace {

using device::InputEvent;
using device::replay::Header;
using device::replay::Item;
using device::replay::Recording;
using device::replay::Step;

// Lets the body fill an open writer and returns the file's text. It uses EXPECT rather than ASSERT
// because a gtest ASSERT can only return from a function without a value.
std::string written(const std::function<void(device::replay::Writer&)>& body, Header header = {}) {
  std::string path = (test_support::processFolder() / "replay_file_test.txt").string();
  device::replay::Writer writer;
  std::string error;
  EXPECT_TRUE(writer.open(path, header, error)) << error;
  body(writer);
  // Closed before the file is read, so that lines still held in a buffer are in it.
  EXPECT_TRUE(writer.close());
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  std::filesystem::remove(path);
  return all.str();
}

TEST(ReplayFile, WhatIsWrittenReadsBackInOrder) {
  Header header;
  header.screenWidth = 240;
  header.screenHeight = 320;
  // Only 296 below 2^32, so it would not survive being read as a signed 32-bit number.
  header.tickStart = 4294967000u;
  header.audioOffsetMs = -40;
  // Tabs, quotes, a "#" and line breaks inside one value: the file must escape them to keep the
  // state on its own line.
  header.stateFiles["registry.txt"] = "# head\nHKEY\tKey\t\"Vol\"\t0x1\n";
  std::string text = written(
      [](device::replay::Writer& w) {
        // Forty steps that repeat as a pair, a poll of 0 and a frame of 16, so shortening must
        // work on a pattern and not only on equal neighbours.
        for (int i = 0; i < 20; ++i) {
          w.step(Step::Poll, 0);
          w.step(Step::Frame, 16);
        }
        w.step(Step::Poll, 3);
        // 323 is the clock reached by the steps so far: 20 frames of 16 make 320, and the last
        // poll adds 3.
        w.line(device::replay::inputLine(323, InputEvent{InputEvent::Kind::Down, 10, -5, 0}));
        w.line("323 enter");
        w.line("= NLedSetDevice(2, LedNum=1, OffOnBlink=1) -> TRUE # not a comment");
        w.line("c 00C0FFEE");
        w.step(Step::Idle, 0);
      },
      header);
  EXPECT_LT(text.size(), 400u) << text;  // twenty frames in two lines
  Recording r;
  std::string error;
  ASSERT_TRUE(device::replay::parse(text, r, error)) << error << "\n" << text;
  EXPECT_EQ(r.header.screenWidth, 240);
  EXPECT_EQ(r.header.tickStart, 4294967000u);
  EXPECT_EQ(r.header.audioOffsetMs, -40);
  EXPECT_EQ(r.header.stateFiles["registry.txt"], header.stateFiles["registry.txt"]);
  // The parser unfolds the repeats into 40 separate steps. The other six are the poll of 3, two
  // inputs, the call, the digest and the idle step.
  ASSERT_EQ(r.items.size(), 40u + 6u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(r.items[i].kind, Item::Kind::Step);
    EXPECT_EQ(r.items[i].step, i % 2 ? Step::Frame : Step::Poll);
    EXPECT_EQ(r.items[i].deltaMs, i % 2 ? 16u : 0u);
  }
  EXPECT_EQ(r.items[40].deltaMs, 3u);
  EXPECT_EQ(r.items[41].kind, Item::Kind::Input);
  EXPECT_EQ(r.items[41].atMs, 323u);
  EXPECT_EQ(r.items[41].input.y, -5);
  EXPECT_EQ(r.items[42].input.kind, InputEvent::Kind::PointerEnter);
  EXPECT_EQ(r.items[43].call, "NLedSetDevice(2, LedNum=1, OffOnBlink=1) -> TRUE # not a comment");
  EXPECT_EQ(r.items[44].value, 0xC0FFEEu);
  EXPECT_EQ(r.items[45].step, Step::Idle);
}

TEST(ReplayFile, AMalformedLineIsNamed) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string v = "beatwick-replay 1\n";
  // The repeat of 99999999999 over four steps would mean about 400 billion items, so it must be
  // refused before it is unfolded. "screen" after a step is an unknown step, because header lines
  // are read only before the first one.
  const Case cases[] = {
      {"", "replay line 1: the file is empty"},
      {"beatwick-replay 2\n", "replay line 1: not a replay of this device"},
      {v + "screen 480\n", "replay line 2: screen takes WxH"},
      {v + "depth 24\n", "replay line 2: depth takes 16 or 32"},
      {v + "state registry.txt \"open\n", "replay line 2: state takes"},
      {v + "p q\n", "replay line 2: unknown step \"q\""},
      {v + "p\nf1x\n", "replay line 3: bad clock step \"f1x\""},
      {v + "* 3\n", "replay line 2: * follows no step line"},
      {v + "p p p p\n* 99999999999\n", "replay line 3: the replay is too long"},
      {v + "10 down 1\n", "replay line 2: down takes X and Y"},
      {v + "c xyz\n", "replay line 2: c takes a digest in hex"},
      {v + "p\nscreen 480x800\n", "replay line 3: unknown step \"screen\""},
  };
  for (const Case& c : cases) {
    Recording r;
    std::string error;
    EXPECT_FALSE(device::replay::parse(c.text, r, error)) << c.text;
    // The message need only begin with the expected text, so "state takes" may be followed by
    // more.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ReplayFile, ARecordingThatCannotBeWrittenSaysSo) {
  device::replay::Writer writer;
  std::string error;
  EXPECT_FALSE(writer.open("/nonexistent/dir/run.replay", Header{}, error));
  EXPECT_EQ(error, "cannot write the replay file /nonexistent/dir/run.replay");
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  ASSERT_TRUE(writer.open("/dev/full", Header{}, error));
  // /dev/full opens normally and fails each write for lack of space. A buffered writer notices
  // only when its buffer is flushed, so about 1.7 MB is written to make failed() true before
  // close().
  for (int i = 0; i < 100000; ++i) writer.line("= Call() -> TRUE");
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(writer.close());
}

}  // namespace
