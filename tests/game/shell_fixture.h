// A headless device with the shell's fixture folder as the program's folder,
// the main window opened and the Game created, for the shell's unit tests.
#pragma once

#include <gtest/gtest.h>
#include <kelvara.h>

#include <device/testing.h>
#include <device/window.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "stage.h"
#include "support/game_app.h"

// The entry's pieces (main.cpp).
bool createMainWindow(HINSTANCE instance);
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace shell_test {

namespace fs = std::filesystem;

class ShellTest : public ::testing::Test {
 protected:
  // Starts the device with the fixtures as the program's folder; the Game
  // is not created yet.
  void startDevice(int width = 480, int height = 800) {
    session_.emplace(fs::path(BEATWICK_FIXTURES) / "shell" / "app", width, height);
    app_ = session_->app();
    fs::create_directories(app_ / "tracks");
    device::testing::startTrace();
  }

  void startGame(int width = 480, int height = 800) {
    startDevice(width, height);
    ASSERT_TRUE(createMainWindow(nullptr));
    gGame = new Game(gMainWindow);
    ASSERT_TRUE(gGame->hasDisplay());
  }

  void TearDown() override {
    releaseKept();
    if (gGame) DestroyWindow(gMainWindow);
    session_.reset();
  }

  static void releaseKept() { test_support::releaseKept(); }
  std::string log() const { return session_ ? session_->log() : std::string(); }

  static LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(gMainWindow, message, wParam, lParam);
  }
  static void down(int x, int y) { send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(x), WORD(y))); }
  static void up(int x, int y) { send(WM_LBUTTONUP, 0, MAKELPARAM(WORD(x), WORD(y))); }
  static void tap(int x, int y) {
    down(x, y);
    if (gGame) up(x, y);
  }

  // Runs the loop's work for `ms` of device time: messages first, a frame
  // when none waits, the clock moved on when a frame did not move it.
  static void pump(uint32_t ms) {
    const uint32_t end = device::testing::now() + ms;
    for (int guard = 0; guard < 100000 && device::testing::now() < end; ++guard) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return;
        DispatchMessageW(&message);
      }
      if (!gGame) return;
      const uint32_t before = device::testing::now();
      gGame->runFrame();
      if (device::testing::now() == before) device::testing::advance(16);
    }
  }

  static int traceCount(const std::string& prefix) {
    return static_cast<int>(device::testing::traceCalls(prefix).size());
  }

  std::optional<test_support::AppSession> session_;
  fs::path app_;
};

}  // namespace shell_test
