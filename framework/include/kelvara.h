// Kelvara's public interface: every export of libkelvara.so and the shared
// layouts of its six classes. The game and the library are built from this one
// header; only what KELVARA_API marks is visible from the library.
#pragma once

#include <cstdio>
#include <cwchar>

#include <device/types.h>

// Exported from libkelvara.so (built with -fvisibility=hidden). The members
// defined here are exported too, so the library and its callers share one
// definition of each.
#define KELVARA_API __attribute__((visibility("default")))

// The order every caller keeps:
//  1. COM is initialised on the calling thread before the first DSSound,
//     DirectShowInit or Image.
//  2. DirectDrawInit succeeds before any other display, DDImage or text call;
//     DirectDrawDeInit comes after the last of them.
//  3. A frame is EraseScreen, the draws, then FlipScreen.
//  4. DDgetDC and DDreleaseDC come in pairs, with no draw into the back buffer
//     between them.
//  5. The music graph belongs to the newest DSSound; DirectShowDeInit ends it,
//     and nothing in the library does so on unload.
// No export throws or sets an error code of its own. All run on one thread.

// Device interfaces that the layouts and arguments below refer to.
struct IDirectDrawSurface;
struct IImage;
struct IContact;

// ---------------------------------------------------------------------------
// Display. DirectDrawInit succeeds before any other display, DDImage or text
// call; a frame is EraseScreen, the draws, FlipScreen.

// 0 on success; -1 after an "Error" message box naming the failed step.
KELVARA_API int DirectDrawInit(HWND window);
// Forgets every registered DDImage (without deleting any) and releases the
// display objects.
KELVARA_API void DirectDrawDeInit();
// Fills the back buffer with the erase value (0, or 0x00010101 once the
// surfaces have been restored).
KELVARA_API void EraseScreen();
// Copies the back buffer onto the screen. A lost surface is restored and the
// copy retried a few times; after that the frame is dropped.
KELVARA_API void FlipScreen();
// The back buffer's device context; the platform's result (0: success). No
// draw into the back buffer may run until DDreleaseDC gives it back.
KELVARA_API LONG DDgetDC(HDC* dc);
KELVARA_API void DDreleaseDC(HDC dc);

// ---------------------------------------------------------------------------
// A picture in an off-screen surface, drawn onto the back buffer with one blit.
// Black is transparent, except where a draw is as wide or as high as the
// screen is wide (opaque). The game allocates and deletes DDImage objects
// itself, so the layout is part of the interface.
class DDImage {
 public:
  // Loads the file (a longer path is cut at 259 characters) and registers the
  // image for the restore pass. A failure shows an "Error" message and the
  // image stays harmless: its draws do nothing and restore() returns -1.
  KELVARA_API explicit DDImage(const wchar_t* file);
  // Releases the surface and leaves the restore pass's registry.
  KELVARA_API ~DDImage();

  // Copies the fields as they are: both objects then share one surface and
  // only one of them may be destroyed.
  KELVARA_API DDImage& operator=(const DDImage& other) {
    if (this == &other) return *this;
    wmemcpy(path, other.path, MAX_PATH);
    surface = other.surface;
    width = other.width;
    height = other.height;
    return *this;
  }
  KELVARA_API int getWidth() { return width; }
  KELVARA_API int getHeight() { return height; }

  // The whole picture into x, y, w, h.
  KELVARA_API void draw(int x, int y, int w, int h);
  // The picture's part between the edges left, top, right, bottom (right and
  // bottom exclusive) into x, y, w, h.
  KELVARA_API void draw(int left, int top, int right, int bottom, int x, int y, int w, int h);
  // Frame `frame` of a strip of frames frameWidth wide, at its own width and
  // h pixels high.
  KELVARA_API void drawFrame(int frame, int x, int y, int frameWidth, int h);
  // As the draws above, blended with constant opacity: the low 8 bits of alpha
  // (255 opaque); the colour key plays no part.
  KELVARA_API void alphaDraw(int x, int y, int w, int h, int alpha);
  KELVARA_API void alphaDraw(int left, int top, int right, int bottom, int x, int y, int w, int h, int alpha);
  KELVARA_API void alphaDrawFrame(int frame, int x, int y, int frameWidth, int h, int alpha);
  // Restores the surface and reloads the picture from the file: 0, or -1.
  KELVARA_API int restore();

 private:
  wchar_t path[MAX_PATH];
  IDirectDrawSurface* surface;
  int32_t width;
  int32_t height;
};

// ---------------------------------------------------------------------------
// Text.

// One line on the back buffer: centred on x, its top at y, in `color`
// (0x00BBGGRR), over no background, in *font or the default font. The font
// stays the caller's and is not left selected.
KELVARA_API void DDprintText(int x, int y, const wchar_t* text, COLORREF color, HFONT* font);
// Text broken into lines centred in the box x, y, w, h by counting characters
// (8 pixels wide, 15 high), in dc's current font, colour and alignment.
KELVARA_API void printText(HDC dc, int x, int y, int w, int h, const wchar_t* text);

// ---------------------------------------------------------------------------
// GDI images, drawn onto any device context, always the whole picture
// stretched into x, y, w, h. A file that did not load draws nothing.

class SimpleImage {
 public:
  KELVARA_API explicit SimpleImage(const wchar_t* file);
  KELVARA_API ~SimpleImage();
  // Shares the bitmap: only one of the two objects may be destroyed.
  KELVARA_API SimpleImage& operator=(const SimpleImage& other) {
    bitmap = other.bitmap;
    width = other.width;
    height = other.height;
    return *this;
  }
  // Magenta (0x00FF00FF) is left out; Draw and ClipDraw are one operation.
  KELVARA_API void Draw(HDC dc, int x, int y, int w, int h);
  KELVARA_API void ClipDraw(HDC dc, int x, int y, int w, int h);
  // Opaque copy.
  KELVARA_API void StretchDraw(HDC dc, int x, int y, int w, int h);
  // Blended with constant opacity: the low 8 bits of alpha.
  KELVARA_API void Blend(HDC dc, int x, int y, int w, int h, int alpha);

 private:
  HBITMAP bitmap;
  int32_t width;
  int32_t height;
};

// A picture decoded and drawn by the imaging component. Needs COM initialised
// on the calling thread. Every Image holds one reference to the shared imaging
// factory.
class Image {
 public:
  KELVARA_API explicit Image(const wchar_t* file);
  KELVARA_API ~Image();
  // Shares the picture without a reference: only one may be destroyed.
  KELVARA_API Image& operator=(const Image& other) {
    image = other.image;
    width = other.width;
    height = other.height;
    return *this;
  }
  KELVARA_API void Draw(HDC dc, int x, int y, int w, int h);
  // At the picture's own size (0 by 0 when its size could not be read).
  KELVARA_API void Draw(HDC dc, int x, int y);

 private:
  IImage* image;
  int32_t width;
  int32_t height;
};

// ---------------------------------------------------------------------------
// Music: one DirectShow graph per process, owned by the newest DSSound. The
// transport functions act on the current graph whichever object they are
// called through. COM is initialised before the first graph.

class DSSound {
 public:
  // Replaces the current graph with one for `file`, cued and paused; the
  // graph posts `message` to `window` when it has events.
  KELVARA_API DSSound(const wchar_t* file, HWND window, int message);
  KELVARA_API ~DSSound();
  KELVARA_API DSSound& operator=(const DSSound& other) {
    if (this != &other) wmemcpy(path, other.path, MAX_PATH);
    return *this;
  }
  // True only when the graph's Run returned exactly S_OK.
  KELVARA_API bool play();
  KELVARA_API void stop();

 private:
  wchar_t path[MAX_PATH];
};

// 0 on success; -1 after an "Error" message box.
KELVARA_API int DirectShowInit(HWND window, int message);
// Ends the graph; harmless when there is none.
KELVARA_API void DirectShowDeInit();
KELVARA_API bool DirectShowPlay();
KELVARA_API void DirectShowPause();
KELVARA_API void DirectShowStop();
// The next queued graph event without waiting; negative when none waits.
KELVARA_API LONG DirectShowGetEvent(LONG* eventCode, LONG* param1, LONG* param2);
// Gives back what DirectShowGetEvent returned.
KELVARA_API void DirectShowFreeEvent(LONG eventCode, LONG param1, LONG param2);
KELVARA_API void quickPlay(const wchar_t* file);

// ---------------------------------------------------------------------------
// Sound effects, volume and LED.

class Sound {
 public:
  KELVARA_API explicit Sound(const wchar_t* file);
  KELVARA_API ~Sound();
  KELVARA_API Sound& operator=(const Sound& other) {
    if (this != &other) wmemcpy(path, other.path, MAX_PATH);
    return *this;
  }
  // Starts the sound and returns at once; silent when it cannot be played.
  KELVARA_API void play();

 private:
  wchar_t path[MAX_PATH];
};

KELVARA_API void IncreaseVolume();
KELVARA_API void DecreaseVolume();
KELVARA_API void startLed(int led);
KELVARA_API void stopLed(int led);

// ---------------------------------------------------------------------------
// Logger and diagnostics.

// The log file, recreated on construction; texts are written as given, with
// no time stamp and no line end added.
class Logger {
 public:
  KELVARA_API explicit Logger(const wchar_t* file);
  KELVARA_API ~Logger();
  // Shares the stream: only one of the two objects may be destroyed.
  KELVARA_API Logger& operator=(const Logger& other) {
    stream = other.stream;
    return *this;
  }
  KELVARA_API void log(const wchar_t* text);
  KELVARA_API void log(int number);

 private:
  FILE* stream;
};

// Message boxes captioned "Notification".
KELVARA_API void Display(const wchar_t* text);
KELVARA_API void Display(int number);
KELVARA_API void Display(double number);
KELVARA_API void Display(wchar_t character);
// The program's folder with its final separator, into a buffer of at least
// MAX_PATH characters.
KELVARA_API void getAppDir(wchar_t* dir);
// Opens a file or starts a program through the shell; true only for the
// shell's exact success.
KELVARA_API bool run(const wchar_t* file, const wchar_t* parameters);

// ---------------------------------------------------------------------------
// Calendar, ordering and geometry.

KELVARA_API bool LeapYear(int year);
// 30 for a month outside 1..12.
KELVARA_API int MonthDays(int month, int year);
KELVARA_API void IncreaseDay(SYSTEMTIME* date);
// For 0 <= days < the month's length, landing within the next month.
KELVARA_API void IncreaseDay(SYSTEMTIME* date, int days);
// Equal dates are before each other; hours and smaller parts are ignored.
KELVARA_API bool DateBefore(const SYSTEMTIME* a, const SYSTEMTIME* b);
KELVARA_API bool BeforeInYear(const SYSTEMTIME* a, const SYSTEMTIME* b);
KELVARA_API bool contactBefore(IContact* a, IContact* b);
KELVARA_API bool stringBefore(const wchar_t* a, const wchar_t* b);
// Edges included: x <= px <= x + w and y <= py <= y + h.
KELVARA_API bool insideBox(int px, int py, int x, int y, int w, int h);
