// COM start-up and the class registry: device services register their
// creatable classes, CoCreateInstance makes them once COM is started.
#include <device/com.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/api_call.h"
#include "core/device_state.h"

namespace device {
namespace {

// Keeps a table from class ids to factories and a count of COM initialisations, both in one
// process-wide state. Services fill the table through registerComClass; CoCreateInstance looks a
// factory up, but only while the count is above zero. The public calls go through the api layer
// for their trace line.
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

struct ComState {
  std::mutex lock;
  // Registrations happen during static initialisation of the services, so
  // the table lives in a function-local static and survives device restarts.
  std::vector<std::pair<CLSID, ComFactory>> classes;
  // Nesting depth of CoInitializeEx calls, not a flag.
  int initialised = 0;
};

ComState& state() {
  static ComState instance;
  return instance;
}

std::string guidText(const GUID& g) {
  char text[48];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

ComFactory factoryOf(const CLSID& clsid) {
  ComState& s = state();
  // Held for the lookup only. The factory runs after the lock is released, so it may register
  // classes itself without deadlocking.
  std::lock_guard guard(s.lock);
  for (auto& [id, factory] : s.classes)
    if (id == clsid) return factory;
  return nullptr;
}

HRESULT create(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (state().initialised <= 0) return CO_E_NOTINITIALIZED;
  ComFactory factory = factoryOf(clsid);
  if (!factory) return REGDB_E_CLASSNOTREG;
  IUnknown* made = factory();
  if (!made) return E_OUTOFMEMORY;
  // On success QueryInterface adds its own reference; on failure the Release below drops the last
  // one the factory handed over.
  HRESULT hr = made->QueryInterface(iid, object);
  made->Release();  // the interface asked for holds the object now
  if (FAILED(hr)) *object = nullptr;
  return hr;
}

}  // namespace

void registerComClass(const CLSID& clsid, ComFactory factory) {
  ComState& s = state();
  std::lock_guard guard(s.lock);
  // One entry per class id: registering an id again replaces its factory.
  for (auto& entry : s.classes) {
    if (entry.first == clsid) {
      entry.second = factory;
      return;
    }
  }
  s.classes.emplace_back(clsid, factory);
}

void resetCom() {
  // Drops initialisations the program left open, so the next run starts uninitialised.
  state().initialised = 0;
}

}  // namespace device

HRESULT CoInitializeEx(void*, DWORD coInit) {
  return device::api::call(
      "CoInitializeEx", device::hresult,
      [] {
        auto& s = device::state();
        // The first call gives S_OK, a nested one S_FALSE; each needs its own CoUninitialize.
        return s.initialised++ > 0 ? S_FALSE : S_OK;
      },
      [&] { return device::hex(coInit); });
}

void CoUninitialize() {
  auto& s = device::state();
  if (s.initialised > 0) --s.initialised;
  device::api::recordVoid("CoUninitialize", device::api::noArgs);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  // Cleared here as well as in create, because an injected fault skips create.
  if (object) *object = nullptr;
  return device::api::call(
      "CoCreateInstance", device::hresult, [&] { return device::create(clsid, outer, iid, object); },
      [&] { return device::args(device::guidText(clsid), device::hex(context), device::guidText(iid)); });
}
