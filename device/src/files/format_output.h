// The output side of the bounded formatter: one conversion's parsed flags,
// width and precision, and a writer that counts the room left, so no argument
// or width can reach past the buffer.
#pragma once

#include <cstdint>

namespace device::format {

// Width and precision digits stop adding once a field reaches this, and a
// `*` argument is cut to it: wider than any buffer, far from overflow.
inline constexpr int kMaxField = 100000;

struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;  // none
  enum class Size { Int, Short, Long, LongLong } size = Size::Int;
  bool narrow = false;  // h on a string or character
  bool wideForced = false;
};

class Writer {
 public:
  Writer(wchar_t* buffer, int size) : buffer_(buffer), room_(size - 1) {}
  void put(wchar_t c) {
    if (length_ < room_) buffer_[length_++] = c;
  }
  void repeat(wchar_t c, int count) {
    for (int i = 0; i < count && length_ < room_; ++i) put(c);
  }
  // Terminates the text; the characters written.
  int finish() {
    buffer_[length_] = L'\0';
    return length_;
  }

 private:
  wchar_t* buffer_;
  int room_;
  int length_ = 0;
};

void writeNumber(Writer& out, const Conversion& conversion, uint64_t magnitude, bool negative, unsigned base,
                 bool upper);
void writeCharacter(Writer& out, const Conversion& conversion, wchar_t c);
void writeNarrow(Writer& out, const Conversion& conversion, const char* text);
void writeWide(Writer& out, const Conversion& conversion, const wchar_t* text);

}  // namespace device::format
