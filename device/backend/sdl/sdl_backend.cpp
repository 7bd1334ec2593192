// The SDL2 backend: the device screen in a resizable, letterboxed window
// titled by the program (F11 or Alt+Enter for full screen), mouse and
// single-finger touch as the stylus, the key map and gamepads, focus and
// close, presenting at the display's refresh, message boxes (the desktop's,
// or drawn by the device where the desktop's cannot be shown), LED 1 in a
// strip above the screen, and the sound device.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "backend/sdl/frame_pacer.h"
#include "backend/sdl/gamepad_map.h"
#include "backend/sdl/key_map.h"
#include "backend/sdl/letterbox.h"
#include "backend/sdl/message_box_picture.h"
#include "backend/sdl/presenter.h"
#include "backend/sdl/sound_errors.h"
#include "backend/sdl/x11_errors.h"
#include "core/input.h"
#include "core/utf8.h"
#include "files/file_layers.h"

namespace device {
namespace {

class SdlBackend final : public Backend {
 public:
  ~SdlBackend() override { close(); }
  const char* name() const override { return "sdl"; }
  bool open(const Options& options, std::string& error) override;
  void close() override;
  void pollEvents() override;
  void waitEvents(int64_t ms) override;
  void wake() override;
  void present(const PixelView& screen, const ChangedRows& changed) override;
  bool messageBox(std::string_view caption, std::string_view text) override;
  void setTitle(std::string_view title) override;
  void setIcon(const std::string& pngPath) override;
  void showWindow(bool shown) override;
  void showCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
  void raiseWindow() override;
  void setLed(int led, bool on) override;
  bool openAudio(AudioSource* source) override;
  void closeAudio() override;
  // Once a run, in place of the sound libraries' own lines.
  void tellSilent();

 private:
  void handle(const SDL_Event& event);
  // False, and nothing sent, for a press outside the device screen.
  bool pointer(InputEvent::Kind kind, double windowX, double windowY);
  sdl::DevicePoint devicePoint(double windowX, double windowY);
  // Shows what changed since the window last showed the screen; redraw()
  // shows all of it (the window was uncovered, resized or shown).
  void draw();
  void redraw();
  // F11 and Alt+Enter, unless the config file gave the key a meaning.
  bool toggleFullscreen(const SDL_KeyboardEvent& key);
  void gamepad(const SDL_Event& event);
  std::unique_ptr<sdl::Presenter> choosePresenter();
  bool drawnMessageBox(std::string_view caption, std::string_view text);
  void waitForOk(const sdl::Box& button);

  Options options_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<sdl::Presenter> presenter_;
  // The device screen last presented (its pixels live as long as the
  // device), so that a window uncovered or resized is redrawn without asking
  // the program.
  PixelView screen_;
  // Black until the program presents its first frame.
  std::vector<uint8_t> black_;
  // The rows of screen_ presented since the window last showed them.
  ChangedRows unshown_;
  // While the device's own message box is up: the screen with the box, shown
  // in the screen's place.
  SDL_Surface* overlay_ = nullptr;
  sdl::FramePacer pacer_{sdl::refreshPeriod(0)};
  sdl::KeyMap keys_;
  bool ledOn_ = false;
  bool buttonDown_ = false;
  SDL_FingerID finger_ = 0;
  bool fingerDown_ = false;
  SDL_AudioDeviceID audio_ = 0;
  AudioSource* audioSource_ = nullptr;
  struct Pad {
    SDL_GameController* controller = nullptr;
    sdl::StickTaps stick;
  };
  // Open gamepads by joystick instance id, as they come and go.
  std::map<SDL_JoystickID, Pad> pads_;
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> ready_{false};
  bool initialised_ = false;
  bool shown_ = false;
  bool toldSilent_ = false;
};

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// SDL falls back to its invisible drivers when no display answers, and its
// Wayland client complains when there is none to try. Unless SDL_VIDEODRIVER
// names a driver, only the drivers of the displays the environment names
// are tried. False when it names none.
bool chooseVideoDrivers() {
  if (!environment("SDL_VIDEODRIVER").empty()) return true;
  std::string drivers;
  if (!environment("DISPLAY").empty()) drivers = "x11";
  if (!environment("WAYLAND_DISPLAY").empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

std::string noDisplayText(const char* reason) {
  std::string x11 = environment("DISPLAY"), wayland = environment("WAYLAND_DISPLAY");
  if (x11.empty() && wayland.empty())
    return "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set (try --headless)";
  std::string named = !x11.empty() ? "DISPLAY=" + x11 : "WAYLAND_DISPLAY=" + wayland;
  return "cannot open the display " + named + ": " + reason + " (try --headless)";
}

// While the program plays nothing (paused, unfocused) the sound thread waits
// in the source instead of waking every buffer; the longest wait is what
// closing the device may take.
constexpr int kLongestSilentWaitMs = 250;

void audioCallback(void* user, Uint8* stream, int length) {
  auto* source = static_cast<AudioSource*>(user);
  source->waitForSound(kLongestSilentWaitMs);
  source->render(reinterpret_cast<int16_t*>(stream), length / 4);
}

bool SdlBackend::open(const Options& options, std::string& error) {
  options_ = options;
  keys_ = sdl::KeyMap(options.keys);
  // The window surface, not a GL context: under X this is shared memory and
  // costs about a millisecond a frame, where GL drawn in software costs
  // several times that on a thread per core.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Touch is handled as touch; neither kind is synthesised from the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  sdl::dropWakeupErrors();
  if (!chooseVideoDrivers() || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
    error = noDisplayText(SDL_GetError());
    SDL_Quit();
    return false;
  }
  initialised_ = true;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  // Leave room for the window's frame.
  sdl::Box size = sdl::windowSize(options.zoom, options.screenWidth, options.screenHeight,
                                  usable.w * 95 / 100, usable.h * 90 / 100);
  // Titled after the program until its window names itself.
  const std::string title = utf8(files::programName().c_str());
  window_ = SDL_CreateWindow(
      title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (window_) presenter_ = choosePresenter();
  if (!presenter_) {
    error = std::string("cannot open the device window: ") + SDL_GetError();
    close();
    return false;
  }
  const int bytes = options.depth == 32 ? 4 : 2;
  black_.assign(static_cast<size_t>(options.screenWidth) * options.screenHeight * bytes, 0);
  screen_ = PixelView{black_.data(), options.screenWidth, options.screenHeight, options.screenWidth * bytes,
                      options.depth};
  unshown_.resize(options.screenHeight);
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) != 0) mode.refresh_rate = 0;
  pacer_ = sdl::FramePacer(sdl::refreshPeriod(mode.refresh_rate));
  wakeEvent_ = SDL_RegisterEvents(1);
  ready_ = true;
  return true;
}

// BEATWICK_PRESENT=surface or =renderer keeps to one way (for the tests and
// the benchmark of each); otherwise the renderer where the display
// accelerates it, else the window surface, else any renderer SDL has.
std::unique_ptr<sdl::Presenter> SdlBackend::choosePresenter() {
  const std::string only = environment("BEATWICK_PRESENT");
  std::unique_ptr<sdl::Presenter> chosen;
  if (only != "surface") chosen = sdl::makeRendererPresenter(window_, options_, only != "renderer");
  if (!chosen && only != "renderer") chosen = sdl::makeSurfacePresenter(window_, options_);
  if (!chosen && only.empty()) chosen = sdl::makeRendererPresenter(window_, options_, false);
  return chosen;
}

void SdlBackend::close() {
  ready_ = false;
  closeAudio();
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  // Cleared first: an X error handler that ends the process inside SDL_Quit
  // runs the device's destructors, and they must not quit SDL a second time.
  if (!initialised_) return;
  initialised_ = false;
  SDL_Quit();
}

sdl::DevicePoint SdlBackend::devicePoint(double windowX, double windowY) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  sdl::Layout l = sdl::layout(w, h, options_.screenWidth, options_.screenHeight);
  return sdl::toDevice(l, windowX, windowY, options_.screenWidth, options_.screenHeight);
}

bool SdlBackend::pointer(InputEvent::Kind kind, double windowX, double windowY) {
  sdl::DevicePoint p = devicePoint(windowX, windowY);
  if (kind == InputEvent::Kind::Down && !p.inside) return false;
  pushInput(InputEvent{kind, p.x, p.y, 0});
  return true;
}

void SdlBackend::handle(const SDL_Event& e) {
  int w = 0, h = 0;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID || fingerDown_) break;
      if (!pointer(InputEvent::Kind::Down, e.button.x, e.button.y)) break;
      buttonDown_ = true;
      SDL_CaptureMouse(SDL_TRUE);
      break;
    case SDL_MOUSEMOTION:
      // A stylus has no hover: moves count only while it touches.
      if (buttonDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
        pointer(InputEvent::Kind::Move, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !buttonDown_) break;
      buttonDown_ = false;
      SDL_CaptureMouse(SDL_FALSE);
      pointer(InputEvent::Kind::Up, e.button.x, e.button.y);
      break;
    case SDL_FINGERDOWN:
      if (fingerDown_ || buttonDown_) break;  // one finger: the first that touches
      SDL_GetWindowSize(window_, &w, &h);
      if (!pointer(InputEvent::Kind::Down, e.tfinger.x * w, e.tfinger.y * h)) break;
      fingerDown_ = true;
      finger_ = e.tfinger.fingerId;
      break;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
      SDL_GetWindowSize(window_, &w, &h);
      if (e.type == SDL_FINGERUP) fingerDown_ = false;
      pointer(e.type == SDL_FINGERUP ? InputEvent::Kind::Up : InputEvent::Kind::Move, e.tfinger.x * w,
              e.tfinger.y * h);
      break;
    case SDL_KEYDOWN:
      if (toggleFullscreen(e.key)) break;
      if (uint32_t vk = keys_.virtualKey(e.key.keysym.sym))
        pushInput(InputEvent{InputEvent::Kind::Key, 0, 0, vk});
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION:
      gamepad(e);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        pushInput(InputEvent{InputEvent::Kind::FocusGained});
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pushInput(InputEvent{InputEvent::Kind::FocusLost});
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) pushInput(InputEvent{InputEvent::Kind::Close});
      if (e.window.event == SDL_WINDOWEVENT_ENTER) pushInput(InputEvent{InputEvent::Kind::PointerEnter});
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw();
      break;
    case SDL_QUIT:
      pushInput(InputEvent{InputEvent::Kind::Close});
      break;
    default:
      break;
  }
}

// Buttons and the stick as keys, which the window with the focus receives
// as it does the keyboard's.
void SdlBackend::gamepad(const SDL_Event& e) {
  uint32_t vk = 0;
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // `which` is the device index here, an instance id everywhere else.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (pads_.count(id)) {
          SDL_GameControllerClose(c);  // announced twice: already open
        } else {
          pads_[id].controller = c;
        }
      }
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
        SDL_GameControllerClose(it->second.controller);
        pads_.erase(it);
      }
      return;
    case SDL_CONTROLLERBUTTONDOWN:
      vk = sdl::gamepadKey(e.cbutton.button);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (auto it = pads_.find(e.caxis.which); it != pads_.end())
        vk = it->second.stick.move(e.caxis.axis, e.caxis.value);
      break;
    default:
      return;
  }
  if (vk) pushInput(InputEvent{InputEvent::Kind::Key, 0, 0, vk});
}

void SdlBackend::pollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
}

void SdlBackend::waitEvents(int64_t ms) {
  SDL_WaitEventTimeout(nullptr, ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, INT32_MAX)));
}

void SdlBackend::wake() {
  if (!ready_) return;
  SDL_Event e{};
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
}

bool SdlBackend::toggleFullscreen(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (!(code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER)))) return false;
  if (keys_.bound(code)) return false;
  if (key.repeat || !window_) return true;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redraw();
  return true;
}

PixelView viewOf(SDL_Surface* s) {
  return PixelView{static_cast<uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->BitsPerPixel};
}

void SdlBackend::draw() {
  if (!presenter_ || !shown_) return;
  if (overlay_) {
    presenter_->show(viewOf(overlay_), ChangedRows(), ledOn_);
    unshown_.markAll();  // the screen comes back whole when the box goes
    return;
  }
  presenter_->show(screen_, unshown_, ledOn_);
  unshown_.clear();
}

void SdlBackend::redraw() {
  unshown_.markAll();
  draw();
}

void SdlBackend::present(const PixelView& screen, const ChangedRows& changed) {
  if (!presenter_ || !screen.pixels) return;
  if (screen.pixels != screen_.pixels || unshown_.size() != screen.height) {
    unshown_.resize(screen.height);
  } else {
    unshown_.add(changed);
  }
  screen_ = screen;
  draw();
  // A window surface has no vertical blank to wait for.
  if (options_.vsync && !presenter_->waitsForRefresh())
    std::this_thread::sleep_until(pacer_.showAt(sdl::PaceClock::now()));
}

// SDL's drivers without a display show nothing and deliver no input: a box
// there would wait for ever.
bool onADisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// BEATWICK_MESSAGE_BOX=sdl or =drawn keeps to one kind of box, for the tests
// of each; otherwise the desktop's box, and the device's own where that
// cannot be shown (SDL's X11 box needs the server's core fonts).
bool SdlBackend::messageBox(std::string_view caption, std::string_view text) {
  const char* only = std::getenv("BEATWICK_MESSAGE_BOX");
  const bool drawnOnly = only && std::strcmp(only, "drawn") == 0;
  const bool sdlOnly = only && std::strcmp(only, "sdl") == 0;
  if (!drawnOnly) {
    std::string c(caption), t(text);
    // A hidden window cannot own a box.
    SDL_Window* owner = shown_ ? window_ : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, c.c_str(), t.c_str(), owner) == 0) return true;
  }
  return !sdlOnly && drawnMessageBox(caption, text);
}

// Over the device screen in the device's window, shown for the box if the
// program has not shown it yet (then titled by the box's caption).
bool SdlBackend::drawnMessageBox(std::string_view caption, std::string_view text) {
  if (!window_ || !presenter_ || !onADisplay()) return false;
  sdl::MessageBoxLayout layout;
  Uint32 format = screen_.bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormatFrom(screen_.pixels, screen_.width, screen_.height,
                                                           screen_.bitsPerPixel, screen_.pitch, format);
  // Drawn in 8-bit channels, as the desktop's own box would be.
  SDL_Surface* canvas = screen ? SDL_ConvertSurfaceFormat(screen, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
  if (screen) SDL_FreeSurface(screen);
  if (!canvas) return false;
  overlay_ = sdl::messageBoxPicture(canvas, caption, text, layout);
  SDL_FreeSurface(canvas);
  if (!overlay_) return false;
  const bool wasShown = shown_;
  const std::string title = SDL_GetWindowTitle(window_);
  if (!wasShown) {
    setTitle(caption);
    showWindow(true);
  }
  draw();
  SDL_RaiseWindow(window_);
  waitForOk(layout.button);
  SDL_FreeSurface(overlay_);
  overlay_ = nullptr;
  if (!wasShown) {
    showWindow(false);
    setTitle(title);
  }
  draw();
  return true;
}

// Until a tap that starts and ends on OK, or Enter. A close request ends the
// box too and stays queued for the program.
void SdlBackend::waitForOk(const sdl::Box& button) {
  auto onButton = [&](double windowX, double windowY) {
    sdl::DevicePoint p = devicePoint(windowX, windowY);
    return sdl::contains(button, p.x, p.y);
  };
  int w = 0, h = 0;
  bool pressed = false;
  for (;;) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 250)) continue;
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
          pressed = onButton(e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && pressed &&
            onButton(e.button.x, e.button.y))
          return;
        pressed = false;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
        SDL_GetWindowSize(window_, &w, &h);
        if (e.type == SDL_FINGERDOWN) {
          pressed = onButton(e.tfinger.x * w, e.tfinger.y * h);
        } else if (pressed && onButton(e.tfinger.x * w, e.tfinger.y * h)) {
          return;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) return;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          pushInput(InputEvent{InputEvent::Kind::Close});
          return;
        }
        handle(e);  // focus, redraws
        break;
      case SDL_QUIT:
        pushInput(InputEvent{InputEvent::Kind::Close});
        return;
      default:
        break;  // the program's input waits for the box to go
    }
  }
}

void SdlBackend::setTitle(std::string_view title) {
  if (window_) SDL_SetWindowTitle(window_, std::string(title).c_str());
}

void SdlBackend::setIcon(const std::string& pngPath) {
  if (!window_) return;
  SDL_Surface* icon = IMG_Load(pngPath.c_str());
  if (!icon) return;  // the default icon stays
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void SdlBackend::showWindow(bool shown) {
  if (!window_) return;
  shown_ = shown;
  if (!shown) {
    SDL_HideWindow(window_);
    return;
  }
  SDL_ShowWindow(window_);
  redraw();
}

void SdlBackend::raiseWindow() {
  if (!window_) return;
  SDL_ShowWindow(window_);
  SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void SdlBackend::setLed(int led, bool on) {
  if (led != 1 || ledOn_ == on) return;
  ledOn_ = on;
  draw();
}

bool SdlBackend::openAudio(AudioSource* source) {
  if (!source || options_.audio == AudioMode::None) return false;
  closeAudio();
  sdl::quietSoundLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    tellSilent();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(options_.audioBufferFrames);
  want.callback = audioCallback;
  want.userdata = source;
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    tellSilent();
    return false;
  }
  audioSource_ = source;
  source->holdWaits(false);
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlBackend::tellSilent() {
  if (toldSilent_) return;
  toldSilent_ = true;
  std::fputs("no sound device: playing silently\n", stderr);
}

void SdlBackend::closeAudio() {
  if (audio_ == 0) return;
  audioSource_->holdWaits(true);  // the sound thread must not wait while it is ended
  SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  audioSource_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

std::unique_ptr<Backend> makeSdlBackend() {
  return std::make_unique<SdlBackend>();
}

}  // namespace device
