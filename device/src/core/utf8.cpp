// UTF-8 and the device's wide strings (wchar_t, 32 bits): what cannot be
// encoded or decoded becomes U+FFFD.
#include "core/utf8.h"

#include <cstdint>

namespace device {
namespace {

void appendUtf8(std::string& out, uint32_t c) {
  // A negative wchar_t arrives here as a huge unsigned value, so the range test catches it too.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string utf8(const wchar_t* text) {
  return text ? utf8(std::wstring_view(text)) : std::string();
}

std::string utf8(std::wstring_view text) {
  std::string out;
  // One byte per character is the least needed; text beyond ASCII makes the string grow.
  out.reserve(text.size());
  for (wchar_t c : text) appendUtf8(out, static_cast<uint32_t>(c));
  return out;
}

std::wstring wide(std::string_view text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // Counts the continuation bytes the lead byte calls for; -1 marks a byte that cannot lead,
    // such as a stray 0x80.
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    // A sequence cut off by the end stops here, which keeps text[i + k] below in range.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    // The mask drops the length bits: E2 82 AC has extra 2, so E2 & 0x0F gives 2, then 0x82, then
    // 0x20AC.
    uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      auto n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) good = false;
      c = (c << 6) | (n & 0x3F);
    }
    if (!good) {
      out += L'\xFFFD';
      // Only the lead byte is skipped, so E2 41 42 still yields A and B after the replacement.
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += extra + 1;
  }
  return out;
}

}  // namespace device
