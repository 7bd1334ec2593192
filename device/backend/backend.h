// The one small interface between the device and what shows it: the SDL
// backend (a real window, input and sound) or the headless backend (no window,
// no sound device, for tests and demos). Chosen once at device start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <device/options.h>

#include "backend/audio_source.h"
#include "backend/changed_rows.h"
#include "backend/pixel_view.h"

namespace device {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  // Opens the window (or nothing, headless) for the device screen.
  virtual bool open(const Options& options, std::string& error) = 0;
  virtual void close() = 0;
  // Turns waiting window-system events into device input. Never blocks.
  virtual void pollEvents() = 0;
  // Idle: waits at most `ms` (without limit when negative) for a
  // window-system event or a wake().
  virtual void waitEvents(int64_t ms) = 0;
  // Shows the device screen, of which the rows in `changed` changed since
  // the last present.
  virtual void present(const PixelView& screen, const ChangedRows& changed) = 0;
  // Whether present reads `changed` (a window sends only those rows on).
  virtual bool readsChangedRows() const { return true; }
  // A modal message box. Returns false when it could not be shown (no
  // display); the device then falls back to the headless behaviour.
  virtual bool messageBox(std::string_view caption, std::string_view text) = 0;
  // Wakes waitEvents early; safe from any thread.
  virtual void wake() {}
  virtual void setTitle(std::string_view) {}
  // The program's top-level window appears or goes.
  virtual void showWindow(bool /*shown*/) {}
  virtual void showCursor(bool /*shown*/) {}
  virtual void setIcon(const std::string& /*pngPath*/) {}
  virtual void raiseWindow() {}
  virtual void setLed(int /*led*/, bool /*on*/) {}
  // Sound output: true when a sound device pulls from `source`; false leaves
  // the device on its silent output paced by the device clock.
  virtual bool openAudio(AudioSource* /*source*/) { return false; }
  virtual void closeAudio() {}
};

std::unique_ptr<Backend> makeSdlBackend();
std::unique_ptr<Backend> makeHeadlessBackend();

// The running device's backend.
Backend& backend();

}  // namespace device
