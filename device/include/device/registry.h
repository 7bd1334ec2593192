// The device registry: DWORD values under keys, kept in the device home as a
// readable text file ("registry.txt") that every change rewrites atomically.
#pragma once

#include <device/types.h>

struct DeviceRegistryRoot;
using HKEY = DeviceRegistryRoot*;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

// A value or key that does not exist.
inline constexpr HRESULT REGISTRY_E_NOT_FOUND = static_cast<HRESULT>(0x80070002u);

// Key and value names compare without regard to ASCII letter case. Names may
// not hold a tab or a line break (E_INVALIDARG). Fault names "RegistryGetDWORD",
// "RegistrySetDWORD".
DEVICE_API HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data);
// Creates the key and the value as needed. A failed write leaves the file as it was.
DEVICE_API HRESULT RegistrySetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD data);
