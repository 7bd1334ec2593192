// Splitting a parameter string into arguments the way the device's command
// lines are read: blanks separate, double quotes group (a doubled quote
// inside quotes is one quote), and backslashes are literal except before a
// quote, where 2n backslashes give n and 2n+1 give n and a literal quote.
#pragma once

#include <string>
#include <vector>

namespace device::system {

std::vector<std::wstring> splitCommandLine(const std::wstring& parameters);

}  // namespace device::system
