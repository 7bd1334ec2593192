// The media graph: a filter graph that decodes music files and plays them
// through the device mixer. Created with CoCreateInstance(CLSID_FilterGraph);
// the graph, and whatever it plays, ends when its last interface is released.
#pragma once

#include <device/com.h>
#include <device/types.h>

using LONG_PTR = intptr_t;
using LONGLONG = int64_t;
using REFERENCE_TIME = LONGLONG;  // 100-nanosecond units
using OAHWND = LONG_PTR;          // a window handle as the graph stores it

inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {
    0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {
    0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSeeking = {
    0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr IID IID_IMediaEventEx = {
    0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Event codes. EC_COMPLETE: every stream of the running graph played to its end
// (param1 S_OK, param2 0).
inline constexpr LONG EC_COMPLETE = 1;

// RenderFile failures.
inline constexpr HRESULT MEDIA_E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002u);  // no such file
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);

// Every method is traced under its own name (`RenderFile("a.aac", NULL) -> 0x0`)
// and fails on request under the same name. QueryInterface, AddRef and Release
// are traced with the interface they concern (`Release(IMediaControl) -> 2`);
// QueryInterface also fails on request for one interface only, under the name
// `QueryInterface(IID_IMediaSeeking)`. The hand-over inside CoCreateInstance
// is not traced.
struct IGraphBuilder : IUnknown {
  // Opens `file` (a device path) and adds a decoding chain for each of its
  // audio streams, beside any chains the graph holds already. A missing file,
  // one without audio or one no decoder reads fails and adds nothing.
  // `playList` must be null.
  virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
};

// State changes.
struct IMediaControl : IUnknown {
  // S_OK once the graph runs (from where Stop or Pause left it).
  virtual HRESULT Run() = 0;
  // Holds the position; the decoders stay primed, so Run sounds at once.
  virtual HRESULT Pause() = 0;
  // Silences the graph and keeps its position.
  virtual HRESULT Stop() = 0;
};

// Positions in 100-ns units, from the samples the mixer actually consumed.
struct IMediaSeeking : IUnknown {
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  // The longest chain's length; E_FAIL when the graph holds none.
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
};

// Events of the graph.
struct IMediaEventEx : IUnknown {
  // The next queued event; E_ABORT at once when nothing is queued (the
  // device never waits, whatever `timeoutMs` says).
  virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
  // Whenever an event is queued, `message` is posted (PostMessageW, never sent)
  // to `window` with wParam 0 and lParam `instanceData`. A null window stops it.
  virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) = 0;
};
