// Text between the program's wide strings and UTF-8 (files, SDL, the trace).
#pragma once

#include <string>
#include <string_view>

namespace device {

// Empty for a null text.
std::string utf8(const wchar_t* text);
std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view utf8Text);

}  // namespace device
