// The device's command-line splitting rules.
#include "system/command_line.h"

namespace device::system {

// Cuts a parameter string into arguments in one pass, pushing the current one at each unquoted
// blank and once more at the end. inArgument is kept apart from the text so that an empty pair of
// quotes still yields an empty argument, while repeated blanks yield none.
std::vector<std::wstring> splitCommandLine(const std::wstring& text) {
  std::vector<std::wstring> arguments;
  std::wstring current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size();) {
    wchar_t c = text[i];
    if (c == L'\\') {
      size_t run = 0;
      while (i < text.size() && text[i] == L'\\') {
        ++run;
        ++i;
      }
      bool beforeQuote = i < text.size() && text[i] == L'"';
      // Three backslashes before a quote add one backslash and a literal quote; two add one and
      // leave the quote for the next pass.
      current.append(beforeQuote ? run / 2 : run, L'\\');
      if (beforeQuote && run % 2 == 1) {
        current += L'"';
        ++i;
      }
      inArgument = true;
    } else if (c == L'"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == L'"') {
        current += L'"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      inArgument = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (inArgument) arguments.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
    } else {
      current += c;
      inArgument = true;
      ++i;
    }
  }
  if (inArgument) arguments.push_back(current);
  return arguments;
}

}  // namespace device::system
