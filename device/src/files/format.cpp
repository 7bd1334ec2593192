// The bounded wsprintfW-style formatter. Output goes through one writer that
// counts the room left, so no argument or width can reach past the buffer.
#include <device/files.h>

#include <cstdint>
#include <cwchar>

namespace {

class Writer {
 public:
  Writer(wchar_t* buffer, int size) : buffer_(buffer), room_(size - 1) {}
  void put(wchar_t c) {
    if (length_ < room_) buffer_[length_++] = c;
  }
  void repeat(wchar_t c, int count) {
    for (int i = 0; i < count && length_ < room_; ++i) put(c);
  }
  int finish() {
    buffer_[length_] = L'\0';
    return length_;
  }

 private:
  wchar_t* buffer_;
  int room_;
  int length_ = 0;
};

struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
  enum class Size { Int, Short, Long, LongLong } size = Size::Int;
  bool narrow = false;  // h on a string or character
  bool wideForced = false;
};

// Pads `body` (already cut to precision) to the width.
void emit(Writer& out, const Conversion& conversion, const wchar_t* prefix, const wchar_t* body,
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

void emitNumber(Writer& out, const Conversion& conversion, uint64_t magnitude, bool negative, unsigned base,
                bool upper) {
  wchar_t digits[24];
  int n = 0;
  const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  do {
    digits[n++] = set[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0 && n < 24);
  wchar_t body[90];
  int length = 0;
  int precision = conversion.precision > 64 ? 64 : conversion.precision;
  for (int i = n; i < precision; ++i) body[length++] = L'0';
  while (n > 0) body[length++] = digits[--n];
  if (conversion.precision == 0 && length == 1 && body[0] == L'0') length = 0;
  const wchar_t* prefix = negative ? L"-" : conversion.plus ? L"+" : conversion.space ? L" " : L"";
  if (base == 16 && conversion.alternate) prefix = upper ? L"0X" : L"0x";
  emit(out, conversion, prefix, body, length, conversion.zero && conversion.precision < 0);
}

void emitNarrow(Writer& out, const Conversion& conversion, const char* text) {
  if (!text) text = "(null)";
  int length = 0;
  while (text[length] && (conversion.precision < 0 || length < conversion.precision)) ++length;
  int padding = conversion.width > length ? conversion.width - length : 0;
  if (!conversion.left) out.repeat(L' ', padding);
  for (int i = 0; i < length; ++i) out.put(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
  if (conversion.left) out.repeat(L' ', padding);
}

void emitWide(Writer& out, const Conversion& conversion, const wchar_t* text) {
  if (!text) text = L"(null)";
  int length = 0;
  while (text[length] && (conversion.precision < 0 || length < conversion.precision)) ++length;
  emit(out, conversion, L"", text, length, false);
}

int readNumber(const wchar_t*& f) {
  int value = 0;
  while (*f >= L'0' && *f <= L'9') {
    if (value < 100000) value = value * 10 + (*f - L'0');
    ++f;
  }
  return value;
}

}  // namespace

int wvnsprintfW(LPWSTR buffer, int size, LPCWSTR format, va_list arguments) {
  if (!buffer || size <= 0) return 0;
  Writer out(buffer, size);
  if (!format) return out.finish();
  for (const wchar_t* f = format; *f; ++f) {
    if (*f != L'%') {
      out.put(*f);
      continue;
    }
    ++f;
    Conversion conversion;
    for (;; ++f) {
      if (*f == L'-')
        conversion.left = true;
      else if (*f == L'0')
        conversion.zero = true;
      else if (*f == L'+')
        conversion.plus = true;
      else if (*f == L' ')
        conversion.space = true;
      else if (*f == L'#')
        conversion.alternate = true;
      else
        break;
    }
    if (*f == L'*') {
      int w = va_arg(arguments, int);
      conversion.left = conversion.left || w < 0;
      conversion.width = w < 0 ? (w < -100000 ? 100000 : -w) : (w > 100000 ? 100000 : w);
      ++f;
    } else {
      conversion.width = readNumber(f);
    }
    if (*f == L'.') {
      ++f;
      if (*f == L'*') {
        int p = va_arg(arguments, int);
        conversion.precision = p < 0 ? -1 : (p > 100000 ? 100000 : p);
        ++f;
      } else {
        conversion.precision = readNumber(f);
      }
    }
    if (*f == L'h') {
      conversion.size = Conversion::Size::Short;
      conversion.narrow = true;
      ++f;
    } else if (*f == L'l') {
      conversion.size = Conversion::Size::Long;
      conversion.wideForced = true;
      ++f;
      if (*f == L'l') {
        conversion.size = Conversion::Size::LongLong;
        ++f;
      }
    } else if (*f == L'I' && f[1] == L'6' && f[2] == L'4') {
      conversion.size = Conversion::Size::LongLong;
      f += 3;
    }
    switch (*f) {
      case L'\0':
        return out.finish();
      case L'%':
        out.put(L'%');
        break;
      case L'd':
      case L'i': {
        int64_t v = conversion.size == Conversion::Size::LongLong ? va_arg(arguments, long long)
                    : conversion.size == Conversion::Size::Long   ? va_arg(arguments, long)
                                                                  : va_arg(arguments, int);
        if (conversion.size == Conversion::Size::Short) v = static_cast<int16_t>(v);
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        emitNumber(out, conversion, magnitude, v < 0, 10, false);
        break;
      }
      case L'u':
      case L'x':
      case L'X': {
        uint64_t v = conversion.size == Conversion::Size::LongLong ? va_arg(arguments, unsigned long long)
                     : conversion.size == Conversion::Size::Long   ? va_arg(arguments, unsigned long)
                                                                   : va_arg(arguments, unsigned);
        if (conversion.size == Conversion::Size::Short) v = static_cast<uint16_t>(v);
        if (conversion.size == Conversion::Size::Int) v = static_cast<uint32_t>(v);
        emitNumber(out, conversion, v, false, *f == L'u' ? 10 : 16, *f == L'X');
        break;
      }
      case L'c':
      case L'C': {
        // %c is a wide character, %C and %hc a narrow one.
        int v = va_arg(arguments, int);
        bool narrow = (*f == L'C' || conversion.narrow) && !conversion.wideForced;
        wchar_t c = narrow ? static_cast<wchar_t>(static_cast<unsigned char>(v)) : static_cast<wchar_t>(v);
        emit(out, conversion, L"", &c, 1, false);
        break;
      }
      case L's':
      case L'S': {
        // %s and %ls are wide strings, %S and %hs narrow ones.
        bool narrow = (*f == L'S' || conversion.narrow) && !conversion.wideForced;
        if (narrow) {
          emitNarrow(out, conversion, va_arg(arguments, const char*));
        } else {
          emitWide(out, conversion, va_arg(arguments, const wchar_t*));
        }
        break;
      }
      default:
        // Unknown conversion: written as it stands, no argument taken.
        out.put(L'%');
        out.put(*f);
        break;
    }
  }
  return out.finish();
}

int wnsprintfW(LPWSTR buffer, int size, LPCWSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = wvnsprintfW(buffer, size, format, arguments);
  va_end(arguments);
  return n;
}
