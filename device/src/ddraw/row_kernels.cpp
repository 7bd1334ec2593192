// Choosing the row kernels: every set this CPU runs, the best of them for the
// blitter, all of them for the tests that compare them.
#include "ddraw/row_kernels.h"

#include "ddraw/row_kernels_sets.h"

namespace device::gfx {
namespace {

// Every kernel set this CPU runs, the best last.
const std::vector<RowKernels>& kernelSets() {
  static const std::vector<RowKernels> sets = [] {
    std::vector<RowKernels> all{portableRowKernels()};
    addX86RowKernels(all);
    return all;
  }();
  return sets;
}

}  // namespace

const RowKernels& rowKernels() {
  static const RowKernels& best = kernelSets().back();
  return best;
}

std::vector<const RowKernels*> availableRowKernels() {
  std::vector<const RowKernels*> out;
  for (const RowKernels& k : kernelSets()) out.push_back(&k);
  return out;
}

}  // namespace device::gfx
