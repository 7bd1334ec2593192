// Printing diagnostics as text for people and as JSON lines for editors.
#include "diagnostic.h"

#include "chart_notes.h"

namespace {

const char* severityName(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

}  // namespace

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Escaped byte by byte: a file name need not be UTF-8.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void printDiagnostic(std::FILE* out, const std::string& file, const Diagnostic& d, bool json) {
  if (json) {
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
