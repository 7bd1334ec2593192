// Orderings for sorted lists: contacts by an annual date, and file names with
// the names that carry a three-character extension after all the others.
#include <cwchar>

#include <kelvara.h>

namespace {

// A full stop four characters from the end, as in "a.txt"; shorter names
// have none.
bool hasExtension(const wchar_t* name) {
  const size_t length = wcslen(name);
  return length >= 4 && name[length - 4] == L'.';
}

}  // namespace

bool stringBefore(const wchar_t* a, const wchar_t* b) {
  const bool aHas = hasExtension(a);
  const bool bHas = hasExtension(b);
  if (aHas != bHas) return bHas;
  return wcscmp(a, b) < 0;
}
