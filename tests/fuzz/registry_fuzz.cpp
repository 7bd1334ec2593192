// Any bytes as the device's registry file: every read answers, a value
// written is read back, and a value that read before the write reads the
// same after it (the rewrite loses nothing it could read).
#include <device/registry.h>

#include <cwctype>

#include "state_fuzz.h"
#include "system/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::deviceHome();
  fuzz::writeFile(device::system::stateFilePath("registry.txt"), data, size);
  std::vector<std::wstring> fields = fuzz::firstLineFields(data, size);
  const std::wstring key = fields.size() >= 3 ? fields[1] : L"Fuzz";
  const std::wstring name = fields.size() >= 3 ? fields[2] : L"Probe";

  DWORD before = 0;
  HRESULT readBefore = RegistryGetDWORD(HKEY_CURRENT_USER, key.c_str(), name.c_str(), &before);
  const DWORD written = fuzz::digest(data, size);
  if (RegistrySetDWORD(HKEY_CURRENT_USER, L"Fuzz\\Written", L"Value", written) != S_OK) __builtin_trap();
  DWORD back = 0;
  if (RegistryGetDWORD(HKEY_CURRENT_USER, L"Fuzz\\Written", L"Value", &back) != S_OK || back != written)
    __builtin_trap();
  std::wstring folded = key;
  for (wchar_t& c : folded) c = wchar_t(std::towlower(wint_t(c)));
  if (folded == L"fuzz\\written") return 0;  // the value just written
  DWORD after = 0;
  HRESULT readAfter = RegistryGetDWORD(HKEY_CURRENT_USER, key.c_str(), name.c_str(), &after);
  if (readAfter != readBefore || (readBefore == S_OK && after != before)) __builtin_trap();
  return 0;
}
