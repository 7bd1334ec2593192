// Shared pieces of the Kelvara graphics tests: a headless device with the
// display set up in a chosen depth, pictures written as small BMP files, and
// the back buffer's pixels read back through GDI.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <device/ddraw.h>
#include <device/gdi.h>
#include <device/testing.h>
#include <gtest/gtest.h>
#include <kelvara.h>

namespace kelvara_test {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kMagenta = 0xFF00FF;

// Colours compared channel by channel, allowing for RGB565's quantization.
inline bool sameColor(COLORREF a, COLORREF b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -8 || d > 8) return false;
  }
  return true;
}

// A 24-bit bottom-up BMP of width × height whose pixel x, y has colour(x, y).
inline void writeBmp(const std::string& file, int width, int height,
                     const std::function<COLORREF(int, int)>& colour) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const uint32_t imageBytes = static_cast<uint32_t>(rowBytes * height);
  std::vector<uint8_t> data(54 + imageBytes, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  data[0] = 'B';
  data[1] = 'M';
  put32(2, static_cast<uint32_t>(data.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  data[26] = 1;
  data[28] = 24;
  put32(34, imageBytes);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &data[54 + static_cast<size_t>(rowBytes) * (height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      COLORREF c = colour(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

// The recorded calls (without their time) of the named functions, in order.
inline std::vector<std::string> calls(std::initializer_list<std::string_view> functions) {
  std::vector<std::string> lines;
  for (const std::string& line : device::testing::traceCalls()) {
    for (std::string_view function : functions) {
      if (line.size() > function.size() && line.compare(0, function.size(), function) == 0 &&
          line[function.size()] == '(') {
        lines.push_back(line);
        break;
      }
    }
  }
  return lines;
}

// The texts of the message boxes shown since the trace started.
inline std::vector<std::string> messages() {
  std::vector<std::string> texts;
  for (const std::string& line : calls({"MessageBoxW"})) {
    size_t open = line.find('"');
    size_t close = open == std::string::npos ? open : line.find("\", ", open + 1);
    if (close == std::string::npos) continue;
    texts.push_back(line.substr(open + 1, close - open - 1));
  }
  return texts;
}

inline std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// A file's path, handed to Kelvara as its wide-character string.
struct Path {
  std::wstring text;
  operator const wchar_t*() const { return text.c_str(); }
  std::string narrow() const { return std::string(text.begin(), text.end()); }
};

// Each of the image's six draws once: keyed and blended, whole, by its edges
// and as a frame of a strip.
inline void drawEveryWay(DDImage& image) {
  image.draw(0, 0, 10, 10);
  image.draw(0, 0, 5, 5, 0, 0, 10, 10);
  image.drawFrame(1, 0, 0, 5, 5);
  image.alphaDraw(0, 0, 10, 10, 128);
  image.alphaDraw(0, 0, 5, 5, 0, 0, 10, 10, 128);
  image.alphaDrawFrame(1, 0, 0, 5, 5, 128);
}

// A headless device of `width` × `height` in `depth` bits for a test that
// sets Kelvara's display up itself. At the end the display is torn down, so
// the next case starts without one, and the device must hold no surface,
// DirectDraw object, bitmap, font or context of Kelvara's: the test's images
// are gone by then, so whatever is left was leaked.
class DeviceSession {
 public:
  explicit DeviceSession(int width = 240, int height = 320, int depth = 16)
      : session_(device::testing::Session::headlessOptions(width, height, depth)) {}
  ~DeviceSession() {
    DirectDrawDeInit();
    EXPECT_EQ(device::testing::liveSurfaces(), 0) << "a surface was leaked";
    EXPECT_EQ(device::testing::liveDirectDrawObjects(), 0) << "a DirectDraw object was leaked";
    EXPECT_EQ(device::testing::liveGdiObjects(), 0) << "a bitmap or font was leaked";
    EXPECT_EQ(device::testing::liveDCs(), 0) << "a device context was leaked";
  }
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;
  const std::string& home() const { return session_.home(); }

 private:
  device::testing::Session session_;
};

// A headless device of `width` × `height` in `depth` bits with Kelvara's
// display set up, torn down again at the end.
class Display {
 public:
  explicit Display(int depth = 16, int width = 240, int height = 320)
      : session_(width, height, depth), width_(width), height_(height) {
    EXPECT_EQ(DirectDrawInit(nullptr), 0);
  }

  // A BMP in the device home; its path as Kelvara takes it.
  Path picture(const std::string& name, int width, int height,
               const std::function<COLORREF(int, int)>& colour) {
    std::string file = session_.home() + "/" + name;
    writeBmp(file, width, height, colour);
    return Path{wide(file)};
  }
  Path missing() const { return Path{wide(session_.home() + "/missing.bmp")}; }

  // The back buffer's pixel x, y as a colour.
  COLORREF pixel(int x, int y) {
    HDC dc = nullptr;
    if (DDgetDC(&dc) != 0) return CLR_INVALID;
    COLORREF c = GetPixel(dc, x, y);
    DDreleaseDC(dc);
    return c;
  }

  // Paints the whole back buffer one colour, with an opaque full-screen picture.
  void paint(COLORREF colour) {
    DDImage background(picture("background.bmp", width_, 8, [&](int, int) { return colour; }));
    background.draw(0, 0, width_, height_);
  }

 private:
  DeviceSession session_;
  int width_;
  int height_;
};

}  // namespace kelvara_test
