// The headless backend: no window and no sound device, for tests, demos and
// machines without a display. Time comes from the device clock (virtual by
// default); input only from the --input script.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>

#include "backend/backend.h"
#include "core/input.h"

namespace device {
namespace {

// Ctrl+C or a polite kill asks the program to close its window, as the
// window's close button would; a second one ends the process at once.
std::atomic<bool> gCloseRequested{false};
// Counts wake-ups; an idle wait on the real clock sleeps on it, and a signal
// handler may write it.
std::atomic<int> gWakeFd{-1};

void signalWake() {
  int fd = gWakeFd.load();
  uint64_t one = 1;
  if (fd >= 0) [[maybe_unused]]
    ssize_t n = write(fd, &one, sizeof one);
}

void onSignal(int signal) {
  gCloseRequested = true;
  std::signal(signal, SIG_DFL);
  signalWake();
}

class HeadlessBackend final : public Backend {
 public:
  const char* name() const override { return "headless"; }
  bool open(const Options&, std::string&) override {
    gCloseRequested = false;
    if (gWakeFd.load() < 0) gWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
  void waitEvents(int64_t ms) override {
    int fd = gWakeFd.load();
    if (fd < 0 || gCloseRequested) return;
    pollfd watched{fd, POLLIN, 0};
    if (poll(&watched, 1, ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, INT32_MAX))) <= 0) return;
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
  }
  void wake() override { signalWake(); }
  void present(const PixelView&, const ChangedRows&) override {}
  bool readsChangedRows() const override { return false; }
  bool messageBox(std::string_view, std::string_view) override { return false; }

 private:
  using Handler = void (*)(int);
  Handler previousInterrupt_ = SIG_ERR;
  Handler previousTerminate_ = SIG_ERR;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace device
