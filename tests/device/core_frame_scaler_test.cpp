// The one-pass conversion and scaling of the device screen into window
// pixels: exact colours at scale one, whole pixels nearest, blends linear,
// nothing written outside the screen's rectangle or the target.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "backend/sdl/frame_scaler.h"

namespace {

using device::ScaleQuality;
using device::sdl::Box;
using device::sdl::FrameScaler;
using device::sdl::TargetView;
using V = std::vector<uint32_t>;

// Draws small hand-made images with FrameScaler::draw and compares the target's pixels with exact
// colours, with bounds, or with a second drawing. Source packs pixel values into the bytes behind
// a PixelView; Target holds pre-filled pixels behind a TargetView, and at() reads one back. The
// Box is where the whole image goes in target pixels and may reach past the target's edges. A
// pixel that still has the fill colour was not drawn, which is how the tests see clipping and
// skipped rows. Each view points into its own struct's vectors, so the struct must outlive the
// draw.
struct Source {
  Source(int w, int h, int bits, std::vector<uint32_t> values) : bytes(bits / 8) {
    data.resize(values.size() * bytes);
    // Copies the first bytes of each value, which on a little-endian host are its low ones: 0x07E0
    // in a 16-bit source is stored as E0 07.
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&data[i * bytes], &values[i], bytes);
    // Set after the resize, since the view keeps a raw pointer into data. Rows follow each other
    // without padding, so the pitch is w * bytes.
    view = device::PixelView{data.data(), w, h, w * bytes, bits};
  }
  int bytes;
  std::vector<uint8_t> data;
  device::PixelView view;
};

// A target filled with `fill`, exactly its size (a sanitizer sees any write past it).
struct Target {
  // pixels is filled at either depth, but a 16-bit view points at narrow, and at() must read the
  // same one.
  Target(int w, int h, int bits, uint32_t fill) : pixels(static_cast<size_t>(w) * h, fill) {
    if (bits == 16) {
      narrow.assign(pixels.size(), static_cast<uint16_t>(fill));
      view = TargetView{reinterpret_cast<uint8_t*>(narrow.data()), w, h, 2 * w, 16};
    } else {
      view = TargetView{reinterpret_cast<uint8_t*>(pixels.data()), w, h, 4 * w, 32};
    }
  }
  uint32_t at(int x, int y) const {
    size_t i = static_cast<size_t>(y) * view.width + x;
    return view.bitsPerPixel == 16 ? narrow[i] : pixels[i];
  }
  std::vector<uint32_t> pixels;
  std::vector<uint16_t> narrow;
  TargetView view;
};

// The marker for an untouched pixel, so it must not be a colour that a test expects to be drawn.
constexpr uint32_t kFill = 0xABCDEF;

TEST(FrameScaler, ColoursConvertExactlyAtScaleOneAndOnlyTheRectangleIsWritten) {
  struct Case {
    const char* what;
    int sourceBits, targetBits;
    uint32_t in, out;
  };
  // Five bits widen to eight as if their top bits were repeated below: red 16 gives 16 << 3 | 16
  // >> 2 = 0x84, and blue 1 gives 8. The other way low bits are dropped: 0xFF8040 becomes 31, 32
  // and 8, packed as 0xFC08.
  const Case cases[] = {
      {"565 green to 8888", 16, 32, 0x07E0, 0x00FF00}, {"565 white", 16, 32, 0xFFFF, 0xFFFFFF},
      {"565 blue 1", 16, 32, 0x0001, 0x000008},        {"565 red 16", 16, 32, 0x8000, 0x840000},
      {"565 to 565", 16, 16, 0x1234, 0x1234},          {"8888 to 8888", 32, 32, 0x00123456, 0x123456},
      {"8888 to 565", 32, 16, 0x00FF8040, 0xFC08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Source source(2, 1, c.sourceBits, {c.in, c.in});
    Target target(4, 3, c.targetBits, c.targetBits == 16 ? 0xABCD : kFill);
    FrameScaler scaler;
    // The box is as large as the source, so even Linear must give the exact colours. It covers
    // columns 1 and 2 of row 1.
    ASSERT_TRUE(scaler.draw(source.view, target.view, Box{1, 1, 2, 1}, ScaleQuality::Linear));
    EXPECT_EQ(target.at(1, 1), c.out);
    EXPECT_EQ(target.at(2, 1), c.out);
    // One neighbour on each side of the box: left, right, above and below.
    for (auto [x, y] : {std::pair{0, 1}, {3, 1}, {1, 0}, {2, 2}})
      EXPECT_EQ(target.at(x, y), c.targetBits == 16 ? 0xABCDu : kFill) << x << "," << y;
  }
}

TEST(FrameScaler, AWideRowConvertsAsEachPixelDoesAlone) {
  // Long enough for the eight-at-a-time loop and a tail, in both of the
  // common byte orders and one it handles pixel by pixel.
  std::vector<uint32_t> values;
  // The odd multiplier keeps all 19 values distinct in 16 bits, so a pixel that lands in the wrong
  // place shows. 19 is two groups of eight and a tail of three.
  for (uint32_t i = 0; i < 19; ++i) values.push_back((i * 40503u + 0x1F) & 0xFFFF);
  Source row(19, 1, 16, values);
  for (auto [red, green, blue] : {std::tuple{16, 8, 0}, {0, 8, 16}, {24, 16, 8}}) {
    SCOPED_TRACE(red);
    Target wide(19, 1, 32, kFill);
    wide.view.redShift = red, wide.view.greenShift = green, wide.view.blueShift = blue;
    FrameScaler scaler;
    ASSERT_TRUE(scaler.draw(row.view, wide.view, Box{0, 0, 19, 1}, ScaleQuality::Nearest));
    for (int x = 0; x < 19; ++x) {
      // A row of one pixel cannot fill a group of eight, so it serves as the reference for the
      // wide row.
      Source one(1, 1, 16, {values[x]});
      Target alone(1, 1, 32, kFill);
      alone.view.redShift = red, alone.view.greenShift = green, alone.view.blueShift = blue;
      ASSERT_TRUE(FrameScaler().draw(one.view, alone.view, Box{0, 0, 1, 1}, ScaleQuality::Nearest));
      EXPECT_EQ(wide.at(x, 0), alone.at(0, 0)) << "pixel " << x;
    }
  }
}

// Red goes to the low byte and blue to the third, while green keeps its default place: 0x112233 is
// stored as 0x332211.
TEST(FrameScaler, ChannelsAtAnyByteOfTheTargetPixel) {
  Source source(1, 1, 32, {0x00112233});
  Target target(1, 1, 32, 0);
  target.view.redShift = 0;
  target.view.blueShift = 16;
  FrameScaler scaler;
  ASSERT_TRUE(scaler.draw(source.view, target.view, Box{0, 0, 1, 1}, ScaleQuality::Nearest));
  EXPECT_EQ(target.at(0, 0), 0x332211u);
}

TEST(FrameScaler, NearestRepeatsWholePixelsAndLinearBlendsBetweenThem) {
  // Black and white side by side over white and black, scaled four times.
  Source source(2, 2, 32, {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000});
  FrameScaler scaler;
  Target sharp(8, 8, 32, kFill);
  ASSERT_TRUE(scaler.draw(source.view, sharp.view, Box{0, 0, 8, 8}, ScaleQuality::Nearest));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(sharp.at(x, y), ((x < 4) == (y < 4)) ? 0u : 0xFFFFFFu) << x << "," << y;

  Target soft(8, 8, 32, kFill);
  ASSERT_TRUE(scaler.draw(source.view, soft.view, Box{0, 0, 8, 8}, ScaleQuality::Linear));
  EXPECT_EQ(soft.at(0, 0), 0u) << "the corners keep their colour";
  EXPECT_EQ(soft.at(7, 0), 0xFFFFFFu);
  // Sampled at pixel centres, column 3 lies at 3.5 / 4 - 0.5 = 0.375 of the way from black to
  // white and column 2 at 0.125. The wide bounds leave the exact rounding open.
  uint32_t between = soft.at(3, 0) & 0xFF;
  EXPECT_GT(between, 0x10u);
  EXPECT_LT(between, 0xF0u);
  EXPECT_LT(soft.at(2, 0) & 0xFF, between) << "rising from black towards white";
}

TEST(FrameScaler, TwiceAsLargeEachPixelIsTwoByTwoAlsoWhenClipped) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 11; ++i) values.push_back(0x010203 * (i + 1));
  Source source(11, 1, 32, values);
  for (int left : {0, -4, -3}) {  // whole, clipped by an even and an odd count
    SCOPED_TRACE(left);
    Target target(22, 2, 32, kFill);
    FrameScaler scaler;
    ASSERT_TRUE(scaler.draw(source.view, target.view, Box{left, 0, 22, 2}, ScaleQuality::Nearest));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 22; ++x) {
        // With left at -3, column 0 shows source pixel (0 + 3) / 2 = 1, its second half only; with
        // -4 it starts on a whole pixel 2.
        int from = (x - left) / 2;
        // The test on x - left comes first because from can run past the 11 values: with left at
        // -4, column 21 gives 12. Those columns lie right of the box and keep the fill.
        EXPECT_EQ(target.at(x, y), x - left < 22 ? values[from] : kFill) << x << "," << y;
      }
  }
}

TEST(FrameScaler, LinearBlendsAlikeInEitherByteOrder) {
  // The usual order is blended four pixels at a time, the other one by one.
  Source source(3, 2, 32, {0x102030, 0xF0A050, 0x00FF00, 0x8040C0, 0x0000FF, 0xFFFFFF});
  FrameScaler scaler;
  // 3 by 2 onto 11 by 7 is no whole factor, so the blend weights vary, and 11 columns leave a tail
  // after the groups of four.
  Target usual(11, 7, 32, kFill), swapped(11, 7, 32, kFill);
  swapped.view.redShift = 0, swapped.view.blueShift = 16;
  ASSERT_TRUE(scaler.draw(source.view, usual.view, Box{0, 0, 11, 7}, ScaleQuality::Linear));
  ASSERT_TRUE(scaler.draw(source.view, swapped.view, Box{0, 0, 11, 7}, ScaleQuality::Linear));
  // Exchanges red and blue, 0x102030 to 0x302010, and clears the top byte, so the swapped target's
  // top byte has to be zero as well.
  auto swap = [](uint32_t p) { return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF); };
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) ASSERT_EQ(swap(usual.at(x, y)), swapped.at(x, y)) << x << "," << y;
}

TEST(FrameScaler, ARectanglePastTheTargetIsClippedAndTheNextFrameIsDrawnAfresh) {
  Source source(2, 2, 16, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  Target target(3, 3, 32, kFill);
  FrameScaler scaler;
  for (ScaleQuality q : {ScaleQuality::Nearest, ScaleQuality::Linear}) {
    // This box covers columns and rows 1 to 2 and runs off the far edges; the next one reaches
    // only pixel (0, 0). Neither touches (1, 0) or (0, 2).
    ASSERT_TRUE(scaler.draw(source.view, target.view, Box{1, 1, 4, 4}, q));
    ASSERT_TRUE(scaler.draw(source.view, target.view, Box{-3, -3, 4, 4}, q));
  }
  EXPECT_EQ(target.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(target.at(2, 2), 0xFFFFFFu);
  EXPECT_EQ(target.at(1, 0), kFill);
  EXPECT_EQ(target.at(0, 2), kFill);

  // Same sizes, new pixels: nothing of the last frame is kept.
  Source next(2, 2, 16, {0, 0, 0, 0});
  // The same scaler is used again on purpose: a new one would have no last frame to keep.
  ASSERT_TRUE(scaler.draw(next.view, target.view, Box{1, 1, 4, 4}, ScaleQuality::Linear));
  EXPECT_EQ(target.at(2, 2), 0u);
}

TEST(FrameScaler, OnlyTheRowsThatSampleAChangedRowAreDrawnAndReported) {
  // Four white rows, of which row 2 changed: the target rows sampling it
  // (also through a blend) are drawn, the rest keep the last frame.
  Source source(2, 4, 16, V(8, 0xFFFF));
  device::ChangedRows changed(4);
  // Cleared first, so that row 2 is the only one marked.
  changed.clear();
  changed.mark(2);
  struct Case {
    const char* what;
    int height;
    ScaleQuality quality;
    std::vector<int> drawn;  // the target rows
  };
  // Twice as large, nearest takes row y / 2, so rows 4 and 5 show row 2. Linear samples at (y +
  // 0.5) / 2 - 0.5: rows 3 to 6 fall between 1.25 and 2.75 and mix in row 2, while row 2 at 0.75
  // and row 7 at 3.25 do not.
  const Case cases[] = {
      {"scale one", 4, ScaleQuality::Nearest, {2}},
      {"twice, nearest", 8, ScaleQuality::Nearest, {4, 5}},
      {"twice, linear", 8, ScaleQuality::Linear, {3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target target(2, c.height, 32, kFill);
    FrameScaler scaler;
    ASSERT_TRUE(scaler.draw(source.view, target.view, Box{0, 0, 2, c.height}, c.quality, changed));
    std::vector<int> drawn;
    for (int y = 0; y < c.height; ++y)
      if (target.at(0, y) != kFill) drawn.push_back(y);
    EXPECT_EQ(drawn, c.drawn);
    // Neighbouring rows are reported as one box: the linear case gives y = 3 and h = 4.
    ASSERT_EQ(scaler.drawn().size(), 1u) << "one run";
    EXPECT_EQ(scaler.drawn()[0].y, c.drawn.front());
    EXPECT_EQ(scaler.drawn()[0].h, static_cast<int>(c.drawn.size()));
  }
}

TEST(FrameScaler, AFormatItCannotWriteIsRefusedUntouched) {
  Source source(1, 1, 16, {0xFFFF});
  Target target(1, 1, 32, kFill);
  // The copied views still point at target's pixels, so the last check would see a write through
  // either of them.
  TargetView threeBytes = target.view;
  threeBytes.bitsPerPixel = 24;
  TargetView oddShift = target.view;
  // Not a multiple of 8, so green would straddle two bytes.
  oddShift.greenShift = 5;
  FrameScaler scaler;
  EXPECT_FALSE(scaler.draw(source.view, threeBytes, Box{0, 0, 1, 1}, ScaleQuality::Nearest));
  EXPECT_FALSE(scaler.draw(source.view, oddShift, Box{0, 0, 1, 1}, ScaleQuality::Nearest));
  EXPECT_FALSE(scaler.draw(device::PixelView{}, target.view, Box{0, 0, 1, 1}, ScaleQuality::Nearest));
  EXPECT_EQ(target.at(0, 0), kFill);
}

}  // namespace
