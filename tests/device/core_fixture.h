// A headless device with one recording window "Beatwick" for the core tests:
// the messages its procedure received, and the program's loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <device/device.h>
#include <device/testing.h>

#include "support/temp_folder.h"
#include "support/text_file.h"

namespace coretest {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t atMs;  // device time when the procedure ran
};

inline std::vector<Received>* gReceived = nullptr;

inline LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gReceived) gReceived->push_back({message, wParam, lParam, device::testing::now()});
  if (message == WM_DESTROY) PostQuitMessage(7);
  return DefWindowProcW(window, message, wParam, lParam);
}

// Writes `text` to a file in the device home and returns its path.
using test_support::writeFile;

class DeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gReceived = nullptr;
    session_.reset();
    scratchFolder_.reset();
    scratch_.clear();
  }

  // Starts the device; `script` becomes its --input file.
  void startDevice(device::Options options = device::testing::Session::headlessOptions(),
                   const std::string& script = {}) {
    makeScratch();
    if (!script.empty()) options.inputFile = writeFile(scratch_, "input.txt", script);
    session_ = std::make_unique<device::testing::Session>(options);
    gReceived = &received;
  }

  // A folder for the test's files, removed with the device's own home.
  const std::string& makeScratch() {
    if (!scratchFolder_) {
      scratchFolder_.emplace("beatwick-core");
      scratch_ = scratchFolder_->string();
    }
    return scratch_;
  }

  HWND createWindow() {
    WNDCLASSW c{};
    c.lpfnWndProc = recordingProc;
    c.lpszClassName = L"Beatwick";
    EXPECT_NE(RegisterClassW(&c), 0);
    HWND window = CreateWindowExW(0, L"Beatwick", L"Beatwick", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }

  // The program's loop: dispatches until WM_QUIT (its wParam) or `polls`
  // empty polls (-1).
  int loop(int polls = 1000) {
    MSG m;
    for (int empty = 0; empty < polls;) {
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ++empty;
        continue;
      }
      if (m.message == WM_QUIT) return static_cast<int>(m.wParam);
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    return -1;
  }

  std::vector<Received> only(UINT message) const {
    std::vector<Received> out;
    for (const Received& r : received)
      if (r.message == message) out.push_back(r);
    return out;
  }

  std::vector<Received> received;
  std::optional<test_support::TempFolder> scratchFolder_;
  std::string scratch_;
  std::unique_ptr<device::testing::Session> session_;
};

}  // namespace coretest
