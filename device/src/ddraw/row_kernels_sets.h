// The kernel sets behind rowKernels(): the portable one, and those of x86
// CPUs that this CPU runs (none elsewhere).
#pragma once

#include <vector>

#include "ddraw/row_kernels.h"

namespace device::gfx {

// Appends the x86 sets this CPU runs, the better after the lesser.
void addX86RowKernels(std::vector<RowKernels>& sets);

}  // namespace device::gfx
