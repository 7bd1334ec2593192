// The bounded wsprintfW-style formatter: each conversion's flags, width,
// precision and size read from the format, its argument taken in the
// platform's sizes, and the output written by files/format_output.
#include <device/files.h>

#include <cstdint>

#include "files/format_output.h"

namespace {

using device::format::Conversion;
using device::format::kMaxField;
using device::format::Writer;

int readNumber(const wchar_t*& f) {
  int value = 0;
  while (*f >= L'0' && *f <= L'9') {
    if (value < kMaxField) value = value * 10 + (*f - L'0');
    ++f;
  }
  return value;
}

void readFlags(const wchar_t*& f, Conversion& conversion) {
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
      return;
  }
}

// A width from `*`: negative means left-aligned.
void readStarWidth(Conversion& conversion, int w) {
  conversion.left = conversion.left || w < 0;
  conversion.width = w < 0 ? (w < -kMaxField ? kMaxField : -w) : (w > kMaxField ? kMaxField : w);
}

// h: 16 bits, or a narrow string or character. l: the platform's LONG and
// DWORD, which are 32 bits as int is. ll and I64: 64 bits.
void readSize(const wchar_t*& f, Conversion& conversion) {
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
}

// Reads the conversion after its `%` up to its letter, taking the arguments
// of `*` widths and precisions; `f` is left on the letter.
Conversion readConversion(const wchar_t*& f, va_list& arguments) {
  Conversion conversion;
  readFlags(f, conversion);
  if (*f == L'*') {
    readStarWidth(conversion, va_arg(arguments, int));
    ++f;
  } else {
    conversion.width = readNumber(f);
  }
  if (*f == L'.') {
    ++f;
    if (*f == L'*') {
      int p = va_arg(arguments, int);
      conversion.precision = p < 0 ? -1 : (p > kMaxField ? kMaxField : p);
      ++f;
    } else {
      conversion.precision = readNumber(f);
    }
  }
  readSize(f, conversion);
  return conversion;
}

int64_t signedArgument(const Conversion& conversion, va_list& arguments) {
  if (conversion.size == Conversion::Size::LongLong) return va_arg(arguments, long long);
  int v = va_arg(arguments, int);
  return conversion.size == Conversion::Size::Short ? static_cast<int16_t>(v) : v;
}

uint64_t unsignedArgument(const Conversion& conversion, va_list& arguments) {
  if (conversion.size == Conversion::Size::LongLong) return va_arg(arguments, unsigned long long);
  unsigned v = va_arg(arguments, unsigned);
  return conversion.size == Conversion::Size::Short ? static_cast<uint16_t>(v) : v;
}

// Writes one conversion whose letter is `*f`, taking its argument.
void convert(Writer& out, const wchar_t* f, const Conversion& conversion, va_list& arguments) {
  switch (*f) {
    case L'%':
      out.put(L'%');
      break;
    case L'd':
    case L'i': {
      int64_t v = signedArgument(conversion, arguments);
      uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      writeNumber(out, conversion, magnitude, v < 0, 10, false);
      break;
    }
    case L'u':
    case L'x':
    case L'X':
      writeNumber(out, conversion, unsignedArgument(conversion, arguments), false, *f == L'u' ? 10 : 16,
                  *f == L'X');
      break;
    case L'c':
    case L'C': {
      // %c is a wide character, %C and %hc a narrow one.
      int v = va_arg(arguments, int);
      bool narrow = (*f == L'C' || conversion.narrow) && !conversion.wideForced;
      writeCharacter(out, conversion,
                     narrow ? static_cast<wchar_t>(static_cast<unsigned char>(v)) : static_cast<wchar_t>(v));
      break;
    }
    case L's':
    case L'S':
      // %s and %ls are wide strings, %S and %hs narrow ones.
      if ((*f == L'S' || conversion.narrow) && !conversion.wideForced)
        writeNarrow(out, conversion, va_arg(arguments, const char*));
      else
        writeWide(out, conversion, va_arg(arguments, const wchar_t*));
      break;
    default:
      // Unknown conversion: written as it stands, no argument taken.
      out.put(L'%');
      out.put(*f);
      break;
  }
}

}  // namespace

int wvnsprintfW(LPWSTR buffer, int size, LPCWSTR format, va_list arguments) {
  if (!buffer || size <= 0) return 0;
  Writer out(buffer, size);
  if (!format) return out.finish();
  // A copy of our own that the readers below can share by reference (a
  // va_list parameter is a pointer on some ABIs).
  va_list rest;
  va_copy(rest, arguments);
  for (const wchar_t* f = format; *f; ++f) {
    if (*f != L'%') {
      out.put(*f);
      continue;
    }
    ++f;
    Conversion conversion = readConversion(f, rest);
    if (*f == L'\0') break;
    convert(out, f, conversion, rest);
  }
  va_end(rest);
  return out.finish();
}

int wnsprintfW(LPWSTR buffer, int size, LPCWSTR format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = wvnsprintfW(buffer, size, format, arguments);
  va_end(arguments);
  return n;
}
