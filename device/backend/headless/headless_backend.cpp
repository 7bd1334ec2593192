// The headless backend: no window and no sound device, for tests, demos and
// machines without a display. Time comes from the device clock (virtual by
// default); input only from the --input script.
#include <csignal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "backend/backend.h"
#include "core/input.h"

namespace device {
namespace {

// Ctrl+C or a polite kill asks the program to close its window, as the
// window's close button would; a second one ends the process at once.
std::atomic<bool> gCloseRequested{false};

void onSignal(int signal) {
  gCloseRequested = true;
  std::signal(signal, SIG_DFL);
}

class HeadlessBackend final : public Backend {
 public:
  const char* name() const override { return "headless"; }
  bool open(const Options&, std::string&) override {
    gCloseRequested = false;
    previousInterrupt_ = std::signal(SIGINT, onSignal);
    previousTerminate_ = std::signal(SIGTERM, onSignal);
    return true;
  }
  void close() override {
    if (previousInterrupt_ != SIG_ERR) std::signal(SIGINT, previousInterrupt_);
    if (previousTerminate_ != SIG_ERR) std::signal(SIGTERM, previousTerminate_);
    previousInterrupt_ = previousTerminate_ = SIG_ERR;
  }
  void pollEvents() override {
    if (gCloseRequested.exchange(false)) pushInput(InputEvent{InputEvent::Kind::Close});
  }
  void waitEvents(uint32_t ms) override {
    std::unique_lock guard(lock_);
    woken_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return wake_; });
    wake_ = false;
  }
  void wake() override {
    {
      std::lock_guard guard(lock_);
      wake_ = true;
    }
    woken_.notify_one();
  }
  void present(const PixelView&) override {}
  bool messageBox(std::string_view, std::string_view) override { return false; }

 private:
  std::mutex lock_;
  std::condition_variable woken_;
  bool wake_ = false;
  using Handler = void (*)(int);
  Handler previousInterrupt_ = SIG_ERR;
  Handler previousTerminate_ = SIG_ERR;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace device
