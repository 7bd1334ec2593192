// DDImage::draw and drawFrame through Kelvara, each beside the device's own
// Blt of the same rectangles between the same kinds of surfaces, in both
// depths: the difference is what Kelvara adds per call.
#include <string>

#include <benchmark/benchmark.h>
#include <device/ddraw.h>
#include <device/gdi.h>
#include <device/shell_images.h>
#include <device/testing.h>
#include <kelvara.h>

namespace {

std::wstring asset(const char* name) {
  std::string path = std::string(KELVARA_ASSETS) + "/" + name;
  return std::wstring(path.begin(), path.end());
}

// A surface holding a picture file, keyed on black, made straight on the device.
IDirectDrawSurface* deviceSurface(IDirectDraw* directDraw, const wchar_t* file) {
  HBITMAP bitmap = SHLoadImageFile(file);
  BITMAP record = {};
  GetObject(bitmap, sizeof record, &record);
  DDSURFACEDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
  description.dwWidth = static_cast<DWORD>(record.bmWidth);
  description.dwHeight = static_cast<DWORD>(record.bmHeight);
  IDirectDrawSurface* surface = nullptr;
  directDraw->CreateSurface(&description, &surface, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  HDC target = nullptr;
  surface->GetDC(&target);
  StretchBlt(target, 0, 0, record.bmWidth, record.bmHeight, memory, 0, 0, record.bmWidth, record.bmHeight,
             SRCCOPY);
  surface->ReleaseDC(target);
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(bitmap);
  DDCOLORKEY black = {0, 0};
  surface->SetColorKey(DDCKEY_SRCBLT, &black);
  return surface;
}

// A 480 × 800 device with Kelvara's display and the game's kinds of pictures:
// the full-screen background, a note strip of two 120 × 120 halves and a
// three-frame full-screen flash. The device side has its own copies.
class Frame : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State& state) override {
    session = new device::testing::Session(
        device::testing::Session::headlessOptions(480, 800, static_cast<int>(state.range(0))));
    DirectDrawInit(nullptr);
    background = new DDImage(asset("background.jpg").c_str());
    note = new DDImage(asset("leftnote.bmp").c_str());
    flash = new DDImage(asset("green_animation.jpg").c_str());

    DirectDrawCreate(nullptr, &directDraw, nullptr);
    directDraw->SetCooperativeLevel(nullptr, 0);
    DDSURFACEDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    description.dwWidth = 480;
    description.dwHeight = 800;
    directDraw->CreateSurface(&description, &target, nullptr);
    deviceBackground = deviceSurface(directDraw, asset("background.jpg").c_str());
    deviceNote = deviceSurface(directDraw, asset("leftnote.bmp").c_str());
    deviceFlash = deviceSurface(directDraw, asset("green_animation.jpg").c_str());
  }

  void TearDown(benchmark::State&) override {
    for (IDirectDrawSurface* s : {deviceFlash, deviceNote, deviceBackground, target}) s->Release();
    directDraw->Release();
    delete flash;
    delete note;
    delete background;
    DirectDrawDeInit();
    delete session;
  }

  void deviceBlt(IDirectDrawSurface* source, RECT dest, RECT from, DWORD flags) {
    target->Blt(&dest, source, &from, flags, nullptr);
  }

  device::testing::Session* session = nullptr;
  DDImage* background = nullptr;
  DDImage* note = nullptr;
  DDImage* flash = nullptr;
  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* target = nullptr;
  IDirectDrawSurface* deviceBackground = nullptr;
  IDirectDrawSurface* deviceNote = nullptr;
  IDirectDrawSurface* deviceFlash = nullptr;
};

// Full-screen opaque picture.
BENCHMARK_DEFINE_F(Frame, KelvaraBackground)(benchmark::State& state) {
  for (auto _ : state) background->draw(0, 0, 480, 800);
}
BENCHMARK_DEFINE_F(Frame, DeviceBackground)(benchmark::State& state) {
  for (auto _ : state) deviceBlt(deviceBackground, {0, 0, 480, 800}, {0, 0, 480, 800}, 0);
}

// One half of a note strip, keyed and scaled from 120 to 90.
BENCHMARK_DEFINE_F(Frame, KelvaraNote)(benchmark::State& state) {
  for (auto _ : state) note->draw(120, 0, 240, 120, 200, 300, 90, 90);
}
BENCHMARK_DEFINE_F(Frame, DeviceNote)(benchmark::State& state) {
  for (auto _ : state) deviceBlt(deviceNote, {200, 300, 290, 390}, {120, 0, 240, 120}, DDBLT_KEYSRC);
}

// The middle frame of a full-screen flash, opaque.
BENCHMARK_DEFINE_F(Frame, KelvaraFlashFrame)(benchmark::State& state) {
  for (auto _ : state) flash->drawFrame(1, 0, 0, 480, 800);
}
BENCHMARK_DEFINE_F(Frame, DeviceFlashFrame)(benchmark::State& state) {
  for (auto _ : state) deviceBlt(deviceFlash, {0, 0, 480, 800}, {480, 0, 960, 800}, 0);
}

// The per-call cost alone: a draw wholly off the screen, refused before any pixel.
BENCHMARK_DEFINE_F(Frame, KelvaraRefusedDraw)(benchmark::State& state) {
  for (auto _ : state) note->draw(-500, -500, 90, 90);
}
BENCHMARK_DEFINE_F(Frame, DeviceRefusedBlt)(benchmark::State& state) {
  for (auto _ : state) deviceBlt(deviceNote, {-500, -500, -410, -410}, {0, 0, 240, 120}, DDBLT_KEYSRC);
}

BENCHMARK_REGISTER_F(Frame, KelvaraBackground)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, DeviceBackground)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, KelvaraNote)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, DeviceNote)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, KelvaraFlashFrame)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, DeviceFlashFrame)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, KelvaraRefusedDraw)->ArgName("depth")->Arg(16)->Arg(32);
BENCHMARK_REGISTER_F(Frame, DeviceRefusedBlt)->ArgName("depth")->Arg(16)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
