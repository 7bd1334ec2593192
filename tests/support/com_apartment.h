// COM initialised for a test's scope and uninitialised when it ends, also
// when a failed assertion ends the test early: the next case of the same
// process then starts without an apartment left open.
#pragma once

#include <device/com.h>

namespace test_support {

class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool ok() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

}  // namespace test_support
