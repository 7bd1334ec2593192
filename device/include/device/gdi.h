// GDI: device contexts, bitmaps, stretching and blending copies, pixels and
// anti-aliased text. Bitmaps hold pixels in the display's format; a context
// draws into its selected bitmap or into the surface it came from.
#pragma once

#include <device/types.h>

struct BITMAP {
  LONG bmType;  // 0
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;     // 1
  WORD bmBitsPixel;  // 16 or 32
  LPVOID bmBits;     // null: the pixels are the device's
};

// A constant-alpha blend; one 32-bit value (alpha << 16) in memory.
struct BLENDFUNCTION {
  BYTE BlendOp;              // AC_SRC_OVER
  BYTE BlendFlags;           // 0
  BYTE SourceConstantAlpha;  // 0 transparent .. 255 opaque
  BYTE AlphaFormat;          // 0: no per-pixel alpha
};
static_assert(sizeof(BLENDFUNCTION) == 4);

inline constexpr int LF_FACESIZE = 32;

// Font creation: a height and a weight are honoured, the face is the
// device's sans-serif face whatever lfFaceName says.
struct LOGFONTW {
  LONG lfHeight;  // > 0: cell height in pixels; < 0: character (em) height; 0: default
  LONG lfWidth;   // ignored
  LONG lfWeight;  // FW_NORMAL or FW_BOLD (>= 600 is bold)
  BYTE lfItalic;
  WCHAR lfFaceName[LF_FACESIZE];
};

inline constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
         (static_cast<COLORREF>(blue) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) {
  return static_cast<BYTE>(c);
}
inline constexpr BYTE GetGValue(COLORREF c) {
  return static_cast<BYTE>(c >> 8);
}
inline constexpr BYTE GetBValue(COLORREF c) {
  return static_cast<BYTE>(c >> 16);
}

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr BYTE AC_SRC_OVER = 0;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment (horizontal | vertical).
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_CENTER = 6;

// ExtTextOutW options: ETO_CLIPPED clips to the rectangle; any other bit
// (the callers pass 1) neither clips nor paints a background.
inline constexpr UINT ETO_CLIPPED = 0x4;

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

inline constexpr int BLACK_BRUSH = 4;

// A stock object; never deleted (DeleteObject on it does nothing).
DEVICE_API HGDIOBJ GetStockObject(int object);

// A memory context with a 1 × 1 bitmap selected, in the display's format.
// `dc` may be null (compatible with the screen).
DEVICE_API HDC CreateCompatibleDC(HDC dc);
DEVICE_API BOOL DeleteDC(HDC dc);
// A bitmap or font; returns the object it replaces, null on failure. A
// bitmap is selected into one memory context at a time.
DEVICE_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Frees a bitmap or font; FALSE while it is selected into a context.
DEVICE_API BOOL DeleteObject(HGDIOBJ object);
// A bitmap: fills a BITMAP (size >= sizeof(BITMAP)) and returns its size; a
// font: a LOGFONTW. 0 on failure.
DEVICE_API int GetObject(HGDIOBJ object, int size, void* record);

// A bitmap of width × height in the display's format, zero-filled.
DEVICE_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Copies the source rectangle into the destination rectangle, nearest-
// neighbour scaled, clipped to the destination. Only SRCCOPY. A source
// rectangle outside the source or an empty rectangle: FALSE, nothing drawn.
DEVICE_API BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                           DWORD rop);
// As StretchBlt, leaving out source pixels whose colour is `transparent`
// (compared in the source's own format).
DEVICE_API BOOL TransparentImage(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw,
                                 int sh, COLORREF transparent);
// As StretchBlt, blended with the constant SourceConstantAlpha.
DEVICE_API BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                           BLENDFUNCTION blend);

// CLR_INVALID outside the drawing area. SetPixel returns the colour as
// stored (quantized to RGB565 on a 16-bit target).
DEVICE_API COLORREF GetPixel(HDC dc, int x, int y);
DEVICE_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// Each returns the previous setting (0 / CLR_INVALID on failure).
DEVICE_API int SetBkMode(HDC dc, int mode);
DEVICE_API COLORREF SetTextColor(HDC dc, COLORREF color);
DEVICE_API UINT SetTextAlign(HDC dc, UINT align);

// `count` characters of `text` in the selected font at x, y under the
// alignment; glyph coverage is blended in the text colour. With OPAQUE mode
// the text's box is filled with white first. `spacing` must be null.
DEVICE_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                            const INT* spacing);
// The advance width and cell height of `count` characters in the selected font.
DEVICE_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);

DEVICE_API HFONT CreateFontIndirectW(const LOGFONTW* font);
