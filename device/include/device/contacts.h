// Contacts of the device's contact store: an automation object whose first
// own property is the contact's birthday.
#pragma once

#include <device/com.h>
#include <device/types.h>

using LCID = DWORD;
using DISPID = LONG;
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

// Late binding is not offered: the four methods return E_NOTIMPL.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPWSTR* names, UINT count, LCID locale, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argumentError) = 0;
};

inline constexpr IID IID_IContact = {
    0x4C3D8E21, 0x7B5A, 0x4F0E, {0x9A, 0x61, 0x2D, 0x84, 0xC7, 0x13, 0x5E, 0xB0}};

struct IContact : IDispatch {
  // Fault name "get_Birthday".
  virtual HRESULT get_Birthday(DATE* birthday) = 0;
};

namespace device {
// A contact with that birthday and one reference (the caller releases it).
DEVICE_API IContact* createContact(DATE birthday);
}  // namespace device
