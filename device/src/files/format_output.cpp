// Writing one conversion: numbers in their base with sign, prefix, precision
// and padding; characters and strings cut to precision and padded to width.
#include "files/format_output.h"

#include <cwchar>

namespace device::format {

namespace {

// A number's precision beyond this adds no more zeros; the digits of any
// 64-bit value and these zeros fit the body.
constexpr int kMaxNumberPrecision = 64;
constexpr int kMaxDigits = 24;

// Pads `body` (already cut to precision) to the width.
void writePadded(Writer& out, const Conversion& conversion, const wchar_t* prefix, const wchar_t* body,
                 int bodyLength, bool zeroPad) {
  int prefixLength = static_cast<int>(std::wcslen(prefix));
  int padding =
      conversion.width > prefixLength + bodyLength ? conversion.width - prefixLength - bodyLength : 0;
  if (!conversion.left && !zeroPad) out.repeat(L' ', padding);
  for (int i = 0; i < prefixLength; ++i) out.put(prefix[i]);
  if (!conversion.left && zeroPad) out.repeat(L'0', padding);
  for (int i = 0; i < bodyLength; ++i) out.put(body[i]);
  if (conversion.left) out.repeat(L' ', padding);
}

}  // namespace

void writeNumber(Writer& out, const Conversion& conversion, uint64_t magnitude, bool negative, unsigned base,
                 bool upper) {
  wchar_t digits[kMaxDigits];
  int n = 0;
  const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  do {
    digits[n++] = set[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0 && n < kMaxDigits);
  wchar_t body[kMaxNumberPrecision + kMaxDigits];
  int length = 0;
  int precision = conversion.precision > kMaxNumberPrecision ? kMaxNumberPrecision : conversion.precision;
  for (int i = n; i < precision; ++i) body[length++] = L'0';
  while (n > 0) body[length++] = digits[--n];
  if (conversion.precision == 0 && length == 1 && body[0] == L'0') length = 0;
  const wchar_t* prefix = negative ? L"-" : conversion.plus ? L"+" : conversion.space ? L" " : L"";
  if (base == 16 && conversion.alternate) prefix = upper ? L"0X" : L"0x";
  writePadded(out, conversion, prefix, body, length, conversion.zero && conversion.precision < 0);
}

void writeCharacter(Writer& out, const Conversion& conversion, wchar_t c) {
  writePadded(out, conversion, L"", &c, 1, false);
}

void writeNarrow(Writer& out, const Conversion& conversion, const char* text) {
  if (!text) text = "(null)";
  int length = 0;
  while (text[length] && (conversion.precision < 0 || length < conversion.precision)) ++length;
  int padding = conversion.width > length ? conversion.width - length : 0;
  if (!conversion.left) out.repeat(L' ', padding);
  for (int i = 0; i < length; ++i) out.put(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
  if (conversion.left) out.repeat(L' ', padding);
}

void writeWide(Writer& out, const Conversion& conversion, const wchar_t* text) {
  if (!text) text = L"(null)";
  int length = 0;
  while (text[length] && (conversion.precision < 0 || length < conversion.precision)) ++length;
  writePadded(out, conversion, L"", text, length, false);
}

}  // namespace device::format
