// COM: the object model of the device's services (media graph, imaging,
// contacts). Objects are reference-counted; the last Release destroys them.
#pragma once

#include <device/types.h>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The root of every device object. The destructor is virtual so that Release
// can delete any object through this base.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_INPROC = 0x3;

DEVICE_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
DEVICE_API void CoUninitialize();
// Creates an object of a class that a device service registered (below).
// REGDB_E_CLASSNOTREG for an unknown class; no aggregation (outer must be null).
DEVICE_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                    void** object);

namespace device {
// A device service makes its class creatable: the factory returns a new
// object with one reference, or null when it cannot be made.
using ComFactory = IUnknown* (*)();
DEVICE_API void registerComClass(const CLSID& clsid, ComFactory factory);
}  // namespace device
