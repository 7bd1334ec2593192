// The display through the device trace: set-up's calls and every failure
// text, the erase value, the presenting copy and its bounded retries, and the
// restore pass over the registered images; nothing drawn without a display.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <device/testing.h>
#include <gmock/gmock.h>

#include "framework/graphics_fixture.h"

namespace kelvara_test {
namespace {

using device::testing::failNext;
using device::testing::startTrace;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

// Runs the display's set-up, presenting, restoring and tear-down against a headless device and
// judges them by the calls recorded and the message boxes shown. Tests that call DirectDrawInit as
// the subject open a DeviceSession; those that need a working display first open a Display, which
// has already called it. The usual order is to start the trace, arm a fault by function name, act,
// and then read calls() and messages(). The library keeps its display and its list of images
// between calls, so a second DirectDrawInit or a DirectDrawDeInit within a test acts on what
// earlier steps left behind. hexResult only labels the cases of a table in failure output.
std::string hexResult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(result));
  return text;
}

TEST(Display, SetUpCallsAndTheirArguments) {
  DeviceSession session;
  startTrace();
  ASSERT_EQ(DirectDrawInit(nullptr), 0);
  EXPECT_THAT(messages(), IsEmpty());
  auto setUp = calls({"DirectDrawCreate", "SetCooperativeLevel", "GetDisplayMode", "CreateSurface", "Restore",
                      "SetColorKey"});
  // Six names give seven lines because CreateSurface is called twice, first for the primary
  // surface and then for the back buffer. ASSERT stops here on another count, since the indexing
  // below would run past the end.
  ASSERT_THAT(setUp, SizeIs(7));
  EXPECT_THAT(setUp[0], HasSubstr("DirectDrawCreate("));
  EXPECT_THAT(setUp[1], HasSubstr("SetCooperativeLevel(dwFlags=0x0)"));
  EXPECT_THAT(setUp[2], HasSubstr("GetDisplayMode(dwWidth=240, dwHeight=320)"));
  EXPECT_THAT(setUp[3], HasSubstr("CreateSurface(dwFlags=0x1, dwCaps=0x40)"));
  EXPECT_THAT(setUp[4], HasSubstr("CreateSurface(dwFlags=0x6, dwCaps=0x40, dwWidth=240, dwHeight=320)"));
  // Set-up ends with a restore pass. No image is registered here, so the pass restores the primary
  // surface and then sets the back buffer's key.
  EXPECT_THAT(setUp[5], HasSubstr("Restore(surface=primary)"));
  // The back buffer's key is its own value for magenta: 0xF81F in RGB565.
  EXPECT_THAT(setUp[6], HasSubstr("flags=0x8, key=0xF81F)"));
}

// One failing step of set-up and the single message it must produce.
struct InitFailure {
  const char* function;
  HRESULT result;
  // How many calls in a row fail. CreateSurface needs 2, because set-up asks for the primary
  // surface again after a first refusal; with 1 the second request would succeed and no text would
  // appear.
  int count;
  const char* text;
};

TEST(Display, EachFailedStepShowsItsTextAndFails) {
  const InitFailure cases[] = {
      {"DirectDrawCreate", E_FAIL, 1, "DirectDrawCreate failed!"},
      {"SetCooperativeLevel", E_FAIL, 1, "Could not set Cooperative Level!"},
      {"CreateSurface", DDERR_NOFLIPHW, 2, "Display Driver doesn't support flipping surfaces."},
      {"CreateSurface", DDERR_INCOMPATIBLEPRIMARY, 2, "DDERR_INCOMPATIBLEPRIMARY"},
      {"CreateSurface", DDERR_INVALIDCAPS, 2, "DDERR_INVALIDCAPS"},
      {"CreateSurface", DDERR_INVALIDOBJECT, 2, "DDERR_INVALIDOBJECT"},
      {"CreateSurface", DDERR_INVALIDPARAMS, 2, "DDERR_INVALIDPARAMS"},
      {"CreateSurface", DDERR_INVALIDPIXELFORMAT, 2, "DDERR_INVALIDPIXELFORMAT"},
      {"CreateSurface", DDERR_NOALPHAHW, 2, "DDERR_NOALPHAHW"},
      {"CreateSurface", DDERR_NOCOOPERATIVELEVELSET, 2, "DDERR_NOCOOPERATIVELEVELSET"},
      {"CreateSurface", DDERR_NOOVERLAYHW, 2, "DDERR_NOOVERLAYHW"},
      {"CreateSurface", DDERR_OUTOFMEMORY, 2, "DDERR_OUTOFMEMORY"},
      {"CreateSurface", DDERR_OUTOFVIDEOMEMORY, 2, "DDERR_OUTOFVIDEOMEMORY"},
      {"CreateSurface", DDERR_PRIMARYSURFACEALREADYEXISTS, 2, "DDERR_PRIMARYSURFACEALREADYEXISTS"},
      {"CreateSurface", E_FAIL, 2, "CreateSurface for Front Buffer failed!"},
      {"Restore", E_FAIL, 1, "RestoreSurfaces Failed!"},
  };
  DeviceSession session;
  for (const InitFailure& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + hexResult(c.result));
    startTrace();
    // The session is shared by all the cases, so the lines of the case before must go or its
    // message would be counted again.
    device::testing::clearTrace();
    failNext(c.function, c.result, c.count);
    EXPECT_EQ(DirectDrawInit(nullptr), -1);
    // Exactly one text is allowed, so the two refusals of a CreateSurface case must not show two
    // boxes.
    EXPECT_THAT(messages(), ElementsAre(c.text));
    EXPECT_THAT(calls({"MessageBoxW"}),
                ElementsAre(HasSubstr("MessageBoxW(NULL, \"" + std::string(c.text) + "\", \"Error\", 0x0)")));
    // A set-up that failed late may have left objects from its earlier steps. Tearing it down lets
    // the next case begin without a display.
    DirectDrawDeInit();
    device::testing::clearFaults();
  }
}

TEST(Display, PrimarySurfaceIsAskedForTwiceWithOneDescription) {
  DeviceSession session;
  startTrace();
  failNext("CreateSurface", DDERR_OUTOFMEMORY, 1);
  EXPECT_EQ(DirectDrawInit(nullptr), 0);
  EXPECT_THAT(messages(), IsEmpty()) << "a primary surface that comes at the second try is no failure";
  auto surfaces = calls({"CreateSurface"});
  // The three requests are the refused primary surface, the same request repeated, and the back
  // buffer.
  ASSERT_THAT(surfaces, SizeIs(3));
  // The text after " -> " is the result, which differs between the refused and the granted
  // request, so only the name and arguments before it are compared.
  EXPECT_EQ(surfaces[0].substr(0, surfaces[0].find(" -> ")), surfaces[1].substr(0, surfaces[1].find(" -> ")));
}

TEST(Display, OnlyTheSecondPrimaryResultChoosesTheText) {
  DeviceSession session;
  // A primary surface held elsewhere makes every further request fail with
  // its own code; the first request is made to fail with another.
  IDirectDraw* other = nullptr;
  IDirectDrawSurface* held = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &other, nullptr), DD_OK);
  ASSERT_EQ(other->SetCooperativeLevel(nullptr, 0), DD_OK);
  DDSURFACEDESC description = {};
  // DirectDraw tells the version of the structure by dwSize, so it has to be filled in before the
  // call.
  description.dwSize = sizeof description;
  description.dwFlags = DDSD_CAPS;
  description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  ASSERT_EQ(other->CreateSurface(&description, &held, nullptr), DD_OK);

  startTrace();
  // Only the first request gets DDERR_INVALIDCAPS. The second reaches the device, which refuses it
  // because `held` is the primary surface, and that later code must choose the message.
  failNext("CreateSurface", DDERR_INVALIDCAPS, 1);
  EXPECT_EQ(DirectDrawInit(nullptr), -1);
  EXPECT_THAT(messages(), ElementsAre("DDERR_PRIMARYSURFACEALREADYEXISTS"));
  // Both go before the session ends, because its destructor counts surfaces and DirectDraw objects
  // still alive, including those made by the test itself.
  held->Release();
  other->Release();
}

TEST(Display, MissingDisplayModeIsReportedAndGivesNoSize) {
  DeviceSession session;
  startTrace();
  failNext("GetDisplayMode", E_FAIL, 1);
  EXPECT_EQ(DirectDrawInit(nullptr), -1);
  // Set-up goes on after the message; a 0 × 0 back buffer is then refused.
  EXPECT_THAT(messages(),
              ElementsAre("Could not get display mode info!", "CreateSurface for Back Buffer failed!"));
  // The last request is the one for the back buffer; its size comes from the display mode, which
  // was never filled in.
  EXPECT_THAT(calls({"CreateSurface"}).back(), HasSubstr("dwWidth=0, dwHeight=0"));
}

// The erase value is the library's from its loading on, so this runs in a
// process of its own where no earlier case has made a restore pass.
void eraseValueBeforeAndAfterTheFirstRestorePass() {
  DeviceSession session;
  startTrace();
  // Failing Restore stops set-up inside its restore pass, when the back buffer already exists.
  // EraseScreen can therefore still fill it, but with the value from before any completed pass.
  failNext("Restore", E_FAIL, 1);
  EXPECT_EQ(DirectDrawInit(nullptr), -1);
  EraseScreen();
  // The second set-up completes the pass, after which the fill value is 0x10101.
  EXPECT_EQ(DirectDrawInit(nullptr), 0);
  EraseScreen();
  EXPECT_THAT(calls({"Blt"}), ElementsAre(HasSubstr("source=NULL, src=NULL, flags=0x400, dwFillColor=0x0)"),
                                          HasSubstr("flags=0x400, dwFillColor=0x10101)")));
}

TEST(Display, EraseValueIsZeroUntilTheFirstRestorePass) {
  // The threadsafe style starts the test program afresh for the child, so the library is loaded
  // anew there. A plain fork would inherit the erase value left by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed expectation in the child reaches the parent only through the exit code, hence the
  // conversion to 1. The session inside the called function has ended by then, so its leak checks
  // count too.
  EXPECT_EXIT(
      {
        eraseValueBeforeAndAfterTheFirstRestorePass();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The fill value is not converted to the display's format. In 16 bits only 0x0101 of 0x010101
// remains: red 0, green 8 of 63 and blue 1 of 31, which read back as about 0, 32 and 8.
TEST(Display, EraseFillsTheBackBufferWithTheRawValueInBothDepths) {
  for (int depth : {16, 32}) {
    Display display(depth);
    EraseScreen();
    HDC dc = nullptr;
    ASSERT_EQ(DDgetDC(&dc), 0);
    // 0x0101 in RGB565 is a dark green-blue; 0x010101 in XRGB8888 a near-black.
    COLORREF expected = depth == 16 ? RGB(0, 32, 8) : RGB(1, 1, 1);
    // Pixel 239, 319 is the last one of the 240 × 320 buffer, so a fill that stops short is
    // noticed.
    EXPECT_TRUE(sameColor(GetPixel(dc, 239, 319), expected)) << depth;
    DDreleaseDC(dc);
  }
}

// A result forced on the presenting copy, how many times it is forced, and the copies and restore
// passes that must follow.
struct FlipCase {
  HRESULT result;
  int faults;
  size_t blits;
  size_t restores;  // of the primary surface, one per restore pass
};

// A lost surface allows four copies in all, with a restore pass between two copies but none after
// the last: 100 faults give 4 copies and 3 passes. FlipScreen reports nothing, so the trace is the
// only evidence.
TEST(Display, FlipRetriesBusyAndLostCopiesAFewTimesOnly) {
  const FlipCase cases[] = {
      {DDERR_WASSTILLDRAWING, 2, 3, 0},  // tried again at once, nothing restored
      {DDERR_SURFACELOST, 1, 2, 1},      // restored, then tried again
      {DDERR_SURFACELOST, 100, 4, 3},    // a surface that stays lost: the frame is given up
      {DDERR_INVALIDRECT, 1, 1, 0},      // any other error drops the frame
      {DD_OK, 0, 1, 0},
  };
  Display display;
  for (const FlipCase& c : cases) {
    SCOPED_TRACE(hexResult(c.result));
    startTrace();
    device::testing::clearTrace();
    if (c.faults) failNext("Blt", c.result, c.faults);
    FlipScreen();
    // Faults not used up would hit the next case. Of the 100 lost results only 4 are consumed,
    // leaving 96.
    device::testing::clearFaults();
    auto blits = calls({"Blt"});
    ASSERT_THAT(blits, SizeIs(c.blits));
    for (const std::string& blit : blits) {
      EXPECT_THAT(blit, HasSubstr("surface=primary, dest={0,0,240,320}, source="));
      EXPECT_THAT(blit, HasSubstr("src={0,0,240,320}, flags=0x0)"));
    }
    // Only the primary surface's lines are counted, since a pass can also restore the back buffer
    // and images.
    size_t restores = 0;
    for (const std::string& call : calls({"Restore"}))
      restores += call.find("surface=primary") != std::string::npos;
    EXPECT_EQ(restores, c.restores);
  }
}

// The back buffer's trace name, read from the source of a presenting copy.
std::string backBufferName() {
  startTrace();
  device::testing::clearTrace();
  FlipScreen();
  auto blits = calls({"Blt"});
  if (blits.empty()) return "none";
  // The 7 is the length of "source=". A line holding "source=X, src=" gives "surface=X", the form
  // in which other calls name the same surface.
  size_t at = blits[0].find("source=") + 7;
  return "surface=" + blits[0].substr(at, blits[0].find(',', at) - at);
}

TEST(Display, LostSurfacesAreRestoredWhilePresentingTheBackBufferToo) {
  for (int depth : {16, 32}) {
    SCOPED_TRACE(depth);
    Display display(depth);
    DDImage image(display.picture("a.bmp", 4, 4, [](int, int) { return kRed; }));
    const std::string back = backBufferName();
    // The image's trace name is not known, so it is recognized by being neither the primary
    // surface nor the back buffer. The closing bracket or comma keeps a name from matching a
    // longer one that begins the same way.
    const auto isImage =
        AllOf(Not(HasSubstr(back + ")")), Not(HasSubstr(back + ",")), Not(HasSubstr("primary")));
    device::testing::clearTrace();
    device::testing::loseAllSurfaces();
    FlipScreen();
    // The first copy finds the surfaces lost and the second succeeds.
    EXPECT_THAT(calls({"Blt"}), SizeIs(2)) << "one restore, then the copy goes through";
    EXPECT_THAT(calls({"Restore"}),
                ElementsAre(HasSubstr(back + ")"), HasSubstr("surface=primary)"), isImage));
    // Restoring a DirectDraw surface brings back its memory but not its contents, so the picture
    // must be loaded from its file again.
    EXPECT_THAT(calls({"SHLoadImageFile"}), SizeIs(1));
    // Restored before the pass, the back buffer gets its own key again.
    EXPECT_THAT(calls({"SetColorKey"}),
                ElementsAre(isImage, AllOf(HasSubstr(back + ","),
                                           HasSubstr(depth == 16 ? "key=0xF81F)" : "key=0xFF00FF)"))));

    device::testing::clearTrace();
    FlipScreen();
    EXPECT_THAT(calls({"Blt"}), SizeIs(1)) << "the next frame is presented at once";
    EXPECT_THAT(calls({"Restore"}), IsEmpty());
  }
}

TEST(Display, DeletedImagesLeaveTheRestorePass) {
  Display display;
  // Made with new so that it can be deleted while the display and the other image live on.
  auto* first = new DDImage(display.picture("first.bmp", 4, 4, [](int, int) { return kRed; }));
  DDImage second(display.picture("second.bmp", 4, 4, [](int, int) { return kBlue; }));
  delete first;
  startTrace();
  // A single lost result is enough to start a restore pass. Were the deleted image still
  // registered, the pass would reach a dead object.
  failNext("Blt", DDERR_SURFACELOST, 1);
  FlipScreen();
  EXPECT_THAT(calls({"SHLoadImageFile"}), ElementsAre(HasSubstr("second.bmp")));
}

TEST(Display, RestorePassGoesInOrderAndStopsAtTheFirstFailure) {
  Display display;
  Path firstPath = display.picture("first.bmp", 4, 4, [](int, int) { return kRed; });
  DDImage first(firstPath);
  DDImage second(display.picture("second.bmp", 4, 4, [](int, int) { return kBlue; }));
  startTrace();
  // Setting up again runs the restore pass over the registered images, which reloads them in the
  // order they were made.
  EXPECT_EQ(DirectDrawInit(nullptr), 0);
  EXPECT_THAT(calls({"SHLoadImageFile"}), ElementsAre(HasSubstr("first.bmp"), HasSubstr("second.bmp")));

  // Without its file the first image cannot be reloaded. The pass then ends before second.bmp is
  // tried, and set-up adds its own message to the image's.
  std::remove(firstPath.narrow().c_str());
  device::testing::clearTrace();
  EXPECT_EQ(DirectDrawInit(nullptr), -1);
  EXPECT_THAT(calls({"SHLoadImageFile"}), ElementsAre(HasSubstr("first.bmp")));
  EXPECT_THAT(messages(), ElementsAre("Could not copy image file!", "RestoreSurfaces Failed!"));
}

TEST(Display, DeInitForgetsImagesWithoutDeletingThem) {
  Display display;
  DDImage kept(display.picture("kept.bmp", 6, 4, [](int, int) { return kRed; }));
  DirectDrawDeInit();
  startTrace();
  EXPECT_EQ(DirectDrawInit(nullptr), 0);
  // `kept` is still alive, but tear-down emptied the list, so the new set-up does not reload it.
  // Its width survives as well.
  EXPECT_THAT(calls({"SHLoadImageFile"}), IsEmpty());
  EXPECT_EQ(kept.getWidth(), 6);
  DDImage later(display.picture("later.bmp", 4, 4, [](int, int) { return kRed; }));
  device::testing::clearTrace();
  EXPECT_EQ(DirectDrawInit(nullptr), 0);
  // Only images made after the new set-up are on the list; `kept` does not come back to it.
  EXPECT_THAT(calls({"SHLoadImageFile"}), ElementsAre(HasSubstr("later.bmp")));
}

TEST(Display, WithoutTheDisplayNoCallDrawsNorDoesAnImageMadeBeforeOrAfter) {
  Display display;
  DDImage kept(display.picture("kept.bmp", 6, 4, [](int, int) { return kRed; }));
  DirectDrawDeInit();
  startTrace();
  device::testing::clearTrace();
  EraseScreen();
  FlipScreen();
  HDC dc = nullptr;
  EXPECT_NE(DDgetDC(&dc), 0);
  EXPECT_EQ(dc, nullptr);
  // Releasing the null context must not reach ReleaseDC, which the last expectation includes.
  DDreleaseDC(dc);
  DDprintText(10, 10, L"Hi", 0, nullptr);
  drawEveryWay(kept);
  DDImage late(display.picture("late.bmp", 6, 4, [](int, int) { return kRed; }));
  // Both texts come from making `late` without a display. The draws of `kept` and `late` add none.
  EXPECT_THAT(messages(), ElementsAre("CreateSurface for image failed!", "Could not copy image file!"));
  drawEveryWay(late);
  EXPECT_THAT(calls({"Blt", "AlphaBlt", "GetDC", "ReleaseDC", "ExtTextOutW"}), IsEmpty());
}

TEST(Display, DeInitReleasesPrimaryThenBackBufferThenDirectDraw) {
  DeviceSession session;
  ASSERT_EQ(DirectDrawInit(nullptr), 0);
  startTrace();
  DirectDrawDeInit();
  // A result of 0 means that the last reference went, so nothing else still holds the object.
  // DirectDraw comes last because it made both surfaces.
  EXPECT_THAT(calls({"Release"}),
              ElementsAre(AllOf(HasSubstr("surface=primary"), HasSubstr("-> 0")),
                          AllOf(HasSubstr("surface="), Not(HasSubstr("primary")), HasSubstr("-> 0")),
                          AllOf(HasSubstr("DirectDraw"), HasSubstr("-> 0"))));
}

// A fault hits the first call of its name, so an image, handled earlier in the pass, takes it in
// place of the back buffer.
struct RestoreFault {
  const char* function;
  bool withImage;
  int result;
  std::vector<std::string> messages;
  size_t keys;          // SetColorKey calls made
  const char* lastKey;  // the last of them
};

// The restore pass run by a second set-up, one of its calls failing.
TEST(Display, RestorePassFailuresOfItsKeysAndContexts) {
  const RestoreFault cases[] = {
      {"Restore", false, -1, {"RestoreSurfaces Failed!"}, 0, ""},
      {"SetColorKey", false, -1, {"RestoreSurfaces Failed!"}, 1, "key=0xF81F)"},
      // Without a context or a lock the back buffer's pixel value is unknown,
      // and that unknown value becomes its key.
      {"GetDC", false, 0, {}, 1, "key=0xFFFFFFFF)"},
      {"Lock", false, 0, {}, 1, "key=0xFFFFFFFF)"},
      // The image comes first: its failure ends the pass before the back buffer's key.
      {"GetDC", true, -1, {"Could not copy image file!", "RestoreSurfaces Failed!"}, 0, ""},
      {"SetColorKey", true, -1, {"RestoreSurfaces Failed!"}, 1, "key=0x0)"},
  };
  for (const RestoreFault& c : cases) {
    SCOPED_TRACE(std::string(c.function) + (c.withImage ? " with an image" : ""));
    Display display;
    std::optional<DDImage> image;
    // The optional is declared after the display, so the image is destroyed before the display's
    // leak checks run.
    if (c.withImage) image.emplace(display.picture("a.bmp", 4, 4, [](int, int) { return kRed; }));
    startTrace();
    device::testing::clearTrace();
    failNext(c.function, E_FAIL, 1);
    EXPECT_EQ(DirectDrawInit(nullptr), c.result);
    device::testing::clearFaults();
    EXPECT_EQ(messages(), c.messages);
    auto keys = calls({"SetColorKey"});
    // ASSERT protects keys.back() below, which may not be called on an empty list.
    ASSERT_THAT(keys, SizeIs(c.keys));
    if (c.keys) {
      EXPECT_THAT(keys.back(), HasSubstr(c.lastKey));
    }
  }
}

// Giving up on the lock does not fail set-up: it returns 0 in all four cases and only the key
// shows the difference.
TEST(Display, BackBufferKeyIsItsOwnMagentaAndABusyLockIsNotWaitedForEndlessly) {
  struct Case {
    int depth;
    int busyLocks;
    const char* key;
  };
  const Case cases[] = {
      {16, 0, "key=0xF81F)"},
      {32, 0, "key=0xFF00FF)"},
      {16, 3, "key=0xF81F)"},           // retried until the lock is had
      {16, 100000, "key=0xFFFFFFFF)"},  // given up: no value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " bits, busy " + std::to_string(c.busyLocks));
    DeviceSession session(240, 320, c.depth);
    startTrace();
    device::testing::clearTrace();
    if (c.busyLocks) failNext("Lock", DDERR_WASSTILLDRAWING, c.busyLocks);
    EXPECT_EQ(DirectDrawInit(nullptr), 0);
    EXPECT_THAT(calls({"SetColorKey"}), ElementsAre(HasSubstr(c.key)));
    DirectDrawDeInit();
    // The endless case leaves most of its 100000 faults unused, and they would spoil later locks.
    device::testing::clearFaults();
  }
}

TEST(Display, DeviceContextOfTheBackBufferComesAndGoes) {
  Display display;
  startTrace();
  HDC dc = nullptr;
  EXPECT_EQ(DDgetDC(&dc), 0);
  EXPECT_NE(dc, nullptr);
  DDreleaseDC(dc);
  failNext("GetDC", DDERR_SURFACEBUSY, 1);
  EXPECT_EQ(DDgetDC(&dc), DDERR_SURFACEBUSY);
  // The failed GetDC is recorded too, so the three lines are a GetDC, its ReleaseDC and the
  // refused GetDC. The device's error comes back to the caller unchanged.
  EXPECT_THAT(calls({"GetDC", "ReleaseDC"}), SizeIs(3));
}

}  // namespace
}  // namespace kelvara_test
