// What the checker says about a chart, and how it is printed: GCC's
// FILE:LINE:COL: severity: text, or one JSON object a line for editors.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "chart.h"

enum class Severity { Error, Warning };

struct Diagnostic {
  ChartPlace at;
  Severity severity;
  std::string message;
};

void printDiagnostic(std::FILE* out, const std::string& file, const Diagnostic& diagnostic, bool json);

// "3 charts checked: 1 error, 2 warnings", or the same as a JSON object.
void printSummary(std::FILE* out, int files, int errors, int warnings, bool json);

// text as a JSON string, quotes included; UTF-8 passes through, and bytes
// that are not UTF-8 become \u00XX, so any file name prints as valid JSON.
std::string jsonString(const std::string& text);
