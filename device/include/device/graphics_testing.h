// Test hooks of the device's graphics: surface loss on demand, and counts of
// live objects so that tests can see what a caller leaks or releases.
#pragma once

#include <device/ddraw.h>

namespace device::testing {

// Marks one surface lost: it reports DDERR_SURFACELOST (as destination or
// source of a blit, and from Lock and GetDC) until its Restore.
void loseSurface(IDirectDrawSurface* surface);
// Marks every live surface lost (what a display change does on the platform).
void loseAllSurfaces();

int liveSurfaces();
int liveDirectDrawObjects();
// Bitmaps and fonts not yet deleted, memory contexts not yet deleted.
int liveGdiObjects();
int liveDCs();

}  // namespace device::testing
