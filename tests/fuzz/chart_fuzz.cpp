// libFuzzer target: any bytes as a chart file must read without a crash or
// undefined behaviour, ending at the end of the data or at the order error;
// the checker then looks at what was read and finds an error exactly when
// the reader stopped at one.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "chart.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    readChart(nullptr);
    return 0;
  }
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!file) return 0;
  ChartReadResult result = readChart(file);
  std::fclose(file);
  // Each event costs at least two characters: its letter and a digit.
  if (result.events.size() > size / 2 + 1) __builtin_trap();
  bool error = false;
  for (const Diagnostic& d : checkChart(result)) error = error || d.severity == Severity::Error;
  if (error != result.orderError) __builtin_trap();
  return 0;
}
