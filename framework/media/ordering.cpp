// Orderings for sorted lists: contacts by an annual date, and file names with
// the names that carry a three-character extension after all the others.
#include <cwchar>

#include <device/contacts.h>
#include <device/oleauto.h>
#include <kelvara.h>

namespace {

// A full stop four characters from the end, as in "a.txt"; shorter names
// have none.
bool hasExtension(const wchar_t* name) {
  const size_t length = wcslen(name);
  return length >= 4 && name[length - 4] == L'.';
}

// A contact's birthday as a SYSTEMTIME. One that cannot be read or converted
// stays all zero: month 0, before every real month.
SYSTEMTIME annualDate(IContact* contact) {
  SYSTEMTIME date{};
  DATE birthday = 0;
  if (contact == nullptr || FAILED(contact->get_Birthday(&birthday))) return date;
  if (!VariantTimeToSystemTime(birthday, &date)) date = SYSTEMTIME{};
  return date;
}

}  // namespace

bool contactBefore(IContact* a, IContact* b) {
  const SYSTEMTIME aDate = annualDate(a);
  const SYSTEMTIME bDate = annualDate(b);
  return BeforeInYear(&aDate, &bDate);
}

bool stringBefore(const wchar_t* a, const wchar_t* b) {
  const bool aHas = hasExtension(a);
  const bool bHas = hasExtension(b);
  if (aHas != bHas) return bHas;
  return wcscmp(a, b) < 0;
}
