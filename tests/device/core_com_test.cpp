// COM start-up and the class registry behind CoCreateInstance.
#include <device/com.h>

#include "device/core_fixture.h"

namespace {

// A class that counts its own references and instances is registered under kClsidCounter before
// each test, then created through CoCreateInstance. One test follows a creation from its refusal
// before CoInitializeEx to the final Release; the other checks the refusals that remain after it.
// Both read gLive, which outlives a test, so each must leave it at 0.
constexpr CLSID kClsidCounter = {0x1F2E3D4C, 0x0001, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
constexpr IID kIidCounter = {0x1F2E3D4C, 0x0002, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};

int gLive = 0;

// Starts with its creator's reference: a request for kIidCounter raises the count to 2, and it is
// back at 1 once the creator has let go.
struct Counter : IUnknown {
  ULONG references = 1;
  Counter() { ++gLive; }
  ~Counter() override { --gLive; }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!(iid == kIidCounter) && !(iid == IID_IUnknown)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++references; }
  ULONG Release() override {
    // Copied first, since no member may be read after delete this.
    ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
};

class Com : public coretest::DeviceTest {
 protected:
  void SetUp() override {
    startDevice();
    device::registerComClass(kClsidCounter, [] { return static_cast<IUnknown*>(new Counter); });
  }
};

TEST_F(Com, CreatesARegisteredClassOnceStarted) {
  // Not null beforehand, so that the null check below proves the failed call cleared it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, kIidCounter, &object),
            static_cast<HRESULT>(0x800401F0u));  // not initialised
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  ASSERT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, kIidCounter, &object), S_OK);
  auto* counter = static_cast<Counter*>(object);
  EXPECT_EQ(counter->references, 1u);  // the caller holds the only reference
  counter->Release();
  EXPECT_EQ(gLive, 0);
  // S_FALSE counts as an initialisation too, so two calls are balanced here.
  CoUninitialize();
  CoUninitialize();
}

TEST_F(Com, RefusesUnknownClassesAggregationAndMissingInterfaces) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  void* object = nullptr;
  CLSID unknown = kClsidCounter;
  unknown.Data1 = 0;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, kIidCounter, &object),
            REGDB_E_CLASSNOTREG);
  // On the stack, so its one reference must not be released: Release would delete it.
  Counter outer;
  EXPECT_EQ(CoCreateInstance(kClsidCounter, &outer, CLSCTX_INPROC_SERVER, kIidCounter, &object),
            CLASS_E_NOAGGREGATION);
  // As an interface id, unknown matches neither of the two that Counter answers.
  EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, unknown, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(gLive, 1);  // only `outer`: the refused object was released
  EXPECT_EQ(CoCreateInstance(kClsidCounter, nullptr, CLSCTX_INPROC_SERVER, kIidCounter, nullptr), E_POINTER);
  CoUninitialize();
}

}  // namespace
