// An opaque copy of the same size and format between two surfaces that
// writes only the rows that differ: a frame mostly repeats the one before
// (the background under the notes, the finished frame onto the screen), and
// reading a row that matches costs less than writing it again.
#pragma once

#include "backend/changed_rows.h"
#include "backend/pixel_view.h"
#include "ddraw/blit.h"

namespace device::gfx {

// Whether `plan` between `dest` and `source` (distinct pixels) is such a copy.
bool plainCopy(const PixelView& dest, const PixelView& source, const BlitPlan& plan);
// Carries out a plain copy and marks the destination rows it wrote in
// `changed`. With `differing`, the destination rows outside it are known
// to match already and are not read at all. With `writeAll`, the rows are
// written without comparing any: the source is known to be another picture,
// or no one needs to know which rows matched.
void copyChangedRows(const PixelView& dest, const PixelView& source, const BlitPlan& plan,
                     ChangedRows& changed, const ChangedRows* differing = nullptr, bool writeAll = false);

}  // namespace device::gfx
