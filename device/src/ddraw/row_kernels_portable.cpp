// The portable row kernels: plain loops that any CPU runs, and the reference
// the vector kernels are tested against.
#include "ddraw/row_kernels.h"
#include "ddraw/row_kernels_sets.h"
#include "ddraw/row_scalar.h"

namespace device::gfx {
namespace {

using namespace rows;

// Thin wrappers give the shared scalar templates the exact signatures that the RowKernels pointers
// need, and portableRowKernels collects them in one table. The pixel type follows from the
// parameter types, or, for whole blocks and row spans, from bytesPerPixel at run time. The SSE2
// set starts as a copy of this table, so entries it does not replace still run these loops.
void blendCoverage16Portable(uint16_t* dst, const uint8_t* coverage, int n, uint16_t fg) {
  blendCoverage16Scalar(dst, coverage, n, fg);
}
void blendCoverage32Portable(uint32_t* dst, const uint8_t* coverage, int n, uint32_t fg) {
  blendCoverage32Scalar(dst, coverage, n, fg);
}

void compose16Portable(uint16_t* dst, const uint16_t* src, int n, uint16_t key) {
  composeScalar(dst, src, n, key);
}
void compose32Portable(uint32_t* dst, const uint32_t* src, int n, uint32_t key) {
  composeScalar(dst, src, n, key);
}
void composeBlockPortable(const PixelBlock& block, uint32_t key) {
  // Generic, so one body serves both pixel sizes; composeBlockRows is given the pixel type
  // explicitly.
  const auto row = [](auto* dst, const auto* src, int n, auto k) { composeScalar(dst, src, n, k); };
  if (block.bytesPerPixel == 4) return composeBlockRows<uint32_t>(block, key, row);
  // Sizes other than 4 are taken as 16-bit pixels, and the key is narrowed to match: 0x0000F81F
  // becomes 0xF81F.
  composeBlockRows<uint16_t>(block, static_cast<uint16_t>(key), row);
}

void fill16Portable(uint16_t* dst, int n, uint16_t value) {
  fillScalar(dst, n, value);
}
void fill32Portable(uint32_t* dst, int n, uint32_t value) {
  fillScalar(dst, n, value);
}

void scaleRowPortable(uint8_t* dst, const uint8_t* sourceRow, const ColumnMap& map) {
  gatherRow(dst, sourceRow, map);
}

// Passes on only the column list, one source column per destination pixel, so the map needs no
// prepared chunks.
void scaleCompose16Portable(uint16_t* dst, const uint8_t* sourceRow, const ColumnMap& map, uint16_t key) {
  gatherComposeScalar(dst, sourceRow, map.columns.data(), static_cast<int>(map.columns.size()), key);
}

void scaleCompose32Portable(uint32_t* dst, const uint8_t* sourceRow, const ColumnMap& map, uint32_t key) {
  gatherComposeScalar(dst, sourceRow, map.columns.data(), static_cast<int>(map.columns.size()), key);
}

// The pixel size comes from the map, since the span holds only byte pointers and pitches.
void scaleComposeRowsPortable(const RowSpan& span, const ColumnMap& map, uint32_t key) {
  if (map.bytesPerPixel == 4) return gatherComposeRows<uint32_t>(span, map, key);
  gatherComposeRows<uint16_t>(span, map, static_cast<uint16_t>(key));
}

}  // namespace

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// initialisers are positional and must follow the field order of RowKernels; no two kernel
// pointers share a signature, so swapping two does not compile. The false is usesPairs, which
// makes prepareChunks fill chunks rather than pairs and singles.
const RowKernels& portableRowKernels() {
  static const RowKernels kernels{"portable",
                                  false,
                                  compose16Portable,
                                  compose32Portable,
                                  composeBlockPortable,
                                  scaleRowPortable,
                                  scaleCompose16Portable,
                                  scaleCompose32Portable,
                                  scaleComposeRowsPortable,
                                  blendCoverage16Portable,
                                  blendCoverage32Portable,
                                  fill16Portable,
                                  fill32Portable};
  return kernels;
}

}  // namespace device::gfx
