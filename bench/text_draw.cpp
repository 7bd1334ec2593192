// A text drawn as the game draws its version line and its clock each frame:
// GetDC on the back buffer, the three settings, ExtTextOutW of a cached
// string, ReleaseDC; and the parts of it alone.
#include <benchmark/benchmark.h>

#include <string>

#include <device/ddraw.h>
#include <device/gdi.h>
#include <device/testing.h>

namespace {

// A headless session with one surface to draw on. The destructor's body releases the surface and
// the DirectDraw object before the session member is destroyed, so both go while the device still
// runs.
class Back {
 public:
  Back(int width, int height, int depth)
      : session_(device::testing::Session::headlessOptions(width, height, depth)) {
    DirectDrawCreate(nullptr, &dd_, nullptr);
    dd_->SetCooperativeLevel(nullptr, 0);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // Only the size is described, no pixel format: `depth` reaches the device through the
    // session's options alone.
    d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = static_cast<DWORD>(width);
    d.dwHeight = static_cast<DWORD>(height);
    dd_->CreateSurface(&d, &surface, nullptr);
  }
  ~Back() {
    surface->Release();
    dd_->Release();
  }
  // A copy would hold the same two pointers and release them a second time.
  Back(const Back&) = delete;
  Back& operator=(const Back&) = delete;
  IDirectDrawSurface* surface = nullptr;

 private:
  device::testing::Session session_;
  IDirectDraw* dd_ = nullptr;
};

const wchar_t* textFor(int which) {
  return which == 0 ? L"58" : L"Version 0.31";
}

void drawOne(IDirectDrawSurface* back, const wchar_t* text, UINT count) {
  HDC dc = nullptr;
  if (back->GetDC(&dc) != DD_OK) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0xC8C8C8);
  SetTextAlign(dc, TA_CENTER);
  // With TA_CENTER, x = 120 is the text's middle, half of the 240-pixel width; y = 300 is its top,
  // 20 rows above the bottom edge.
  ExtTextOutW(dc, 120, 300, ETO_CLIPPED, nullptr, text, count, nullptr);
  back->ReleaseDC(dc);
}

void textWhole(benchmark::State& state) {
  Back back(240, 320, static_cast<int>(state.range(0)));
  const wchar_t* text = textFor(static_cast<int>(state.range(1)));
  // Counted before the loop, so measuring the string's length is not timed.
  const UINT count = static_cast<UINT>(std::wstring(text).size());
  for (auto _ : state) drawOne(back.surface, text, count);
}

void contextOnly(benchmark::State& state) {
  Back back(240, 320, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    HDC dc = nullptr;
    if (back.surface->GetDC(&dc) != DD_OK) break;
    back.surface->ReleaseDC(dc);
  }
}

void stringOnly(benchmark::State& state) {
  Back back(240, 320, static_cast<int>(state.range(0)));
  const wchar_t* text = textFor(static_cast<int>(state.range(1)));
  const UINT count = static_cast<UINT>(std::wstring(text).size());
  // One context serves every iteration, which keeps GetDC, ReleaseDC and the settings out of the
  // time.
  HDC dc = nullptr;
  back.surface->GetDC(&dc);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_CENTER);
  for (auto _ : state) ExtTextOutW(dc, 120, 300, ETO_CLIPPED, nullptr, text, count, nullptr);
  back.surface->ReleaseDC(dc);
}

}  // namespace

// Four runs: range(0) is the depth, range(1) the text, so {32, 1} draws the 12-character version
// line at 32 bits.
BENCHMARK(textWhole)->Name("text/whole")->ArgsProduct({{16, 32}, {0, 1}});
BENCHMARK(contextOnly)->Name("text/context")->Arg(16)->Arg(32);
BENCHMARK(stringOnly)->Name("text/string")->ArgsProduct({{16, 32}, {0, 1}});

BENCHMARK_MAIN();
