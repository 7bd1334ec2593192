// The headless backend: no window and no sound device, for tests, demos and
// machines without a display. Time comes from the device clock (virtual by
// default); input only from the --input script.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "backend/backend.h"

namespace device {
namespace {

class HeadlessBackend final : public Backend {
 public:
  const char* name() const override { return "headless"; }
  bool open(const Options&, std::string&) override { return true; }
  void close() override {}
  void pollEvents() override {}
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
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace device
