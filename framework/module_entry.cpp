// Kelvara's load-time entry. Module state needs no work here: it is static
// storage, zero or null before any code of the library runs.
#include <device/window.h>

// The toolchain's handle of this shared object (the one each library gets for
// its own exit-time work): what stands in for the module handle here.
extern "C" void* __dso_handle;  // NOLINT(bugprone-reserved-identifier): the toolchain names it

namespace {

// Runs once when a process loads the library. Linux's loader never tells a
// shared library of threads starting or ending, so there is nothing to switch
// off: the request is made as the platform expects of a library and changes
// nothing. Nothing runs on unload: the caller tears down the display and the
// music graph itself before it ends.
__attribute__((constructor)) void attachToProcess() {
  DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(&__dso_handle));
}

}  // namespace
