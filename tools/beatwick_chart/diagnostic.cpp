// Printing diagnostics as text for people and as JSON lines for editors.
#include "diagnostic.h"

#include "chart_notes.h"

namespace {

// Turns diagnostics and totals into output records, each as readable text or as a JSON object.
// printDiagnostic and printSummary pick the form by their json flag. In the JSON form, file names
// and messages pass through jsonString, which asks utf8Length whether bytes from 0x80 up can be
// copied as they stand or need an escape.
const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

}  // namespace

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t utf8Length(const std::string& text, size_t i) {
  // Unsigned bytes keep the range tests below right where plain char is signed.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const size_t n = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
  // The size test also keeps the reads below inside text: a sequence cut short by the end gives 0.
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  }
  // Overlong forms and surrogates are not text.
  if (n == 3 && ((lead == 0xe0 && byte(i + 1) < 0xa0) || (lead == 0xed && byte(i + 1) >= 0xa0))) return 0;
  // After 0xf0 a second byte below 0x90 would encode less than U+10000, and after 0xf4 one from
  // 0x90 up would pass U+10FFFF.
  if (n == 4 && ((lead == 0xf0 && byte(i + 1) < 0x90) || (lead == 0xf4 && byte(i + 1) >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (size_t n = c >= 0x80 ? utf8Length(text, i) : 0; n > 0) {
      out.append(text, i, n);
      // The loop's own ++i steps over the last byte: for a two-byte letter, one step here and one
      // there.
      i += n - 1;
    } else {
      // Control characters, and bytes that are not UTF-8 (a file name need not be).
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    }
  }
  return out + "\"";
}

void printDiagnostic(std::FILE* out, const std::string& file, const Diagnostic& d, bool json) {
  if (json) {
    // jsonString brings its own quotes, so only the severity is quoted in the format.
    std::fprintf(out, "{\"file\": %s, \"line\": %d, \"column\": %d, \"severity\": \"%s\", \"message\": %s}\n",
                 jsonString(file).c_str(), static_cast<int>(d.at.line), static_cast<int>(d.at.column),
                 severityName(d.severity), jsonString(d.message).c_str());
    return;
  }
  std::fprintf(out, "%s:%d:%d: %s: %s\n", file.c_str(), static_cast<int>(d.at.line),
               static_cast<int>(d.at.column), severityName(d.severity), d.message.c_str());
}

void printSummary(std::FILE* out, int files, int errors, int warnings, bool json) {
  if (json) {
    std::fprintf(out, "{\"summary\": {\"charts\": %d, \"errors\": %d, \"warnings\": %d}}\n", files, errors,
                 warnings);
    return;
  }
  std::fprintf(out, "%s checked: %s, %s\n", countOf(files, "chart", "charts").c_str(),
               countOf(errors, "error", "errors").c_str(), countOf(warnings, "warning", "warnings").c_str());
}
