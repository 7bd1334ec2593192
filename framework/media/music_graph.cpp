// The module's one music graph: built and torn down here, loaded with a file
// by each new DSSound, run, paused and stopped by the transport calls, and
// drained of its events by the window that receives its notifications.
#include <device/com.h>
#include <device/dshow.h>
#include <device/window.h>
#include <kelvara.h>

#include "media/path_copy.h"

namespace {

struct PlaybackGraph {
  IGraphBuilder* builder = nullptr;
  IMediaControl* control = nullptr;
  // Held only so that a graph without seeking counts as a failed build.
  IMediaSeeking* seeking = nullptr;
  IMediaEventEx* events = nullptr;
};

PlaybackGraph gGraph;
// Set only when every step of the build succeeded: a half-built graph is
// never called through, and its calls report failure.
bool gGraphReady = false;

// Whatever the failing step left in the record stays there for the next
// tear-down to release.
int failBuild(const wchar_t* text) {
  MessageBoxW(nullptr, text, L"Error", MB_OK);
  return -1;
}

template <typename Interface>
bool queryGraph(REFIID iid, Interface** field) {
  const HRESULT result = gGraph.builder->QueryInterface(iid, reinterpret_cast<void**>(field));
  return result == S_OK && *field != nullptr;
}

}  // namespace

int DirectShowInit(HWND window, int message) {
  gGraphReady = false;
  const HRESULT created = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                           reinterpret_cast<void**>(&gGraph.builder));
  if (FAILED(created) || gGraph.builder == nullptr) return failBuild(L"Could not initialize DirectShow");
  if (!queryGraph(IID_IMediaControl, &gGraph.control))
    return failBuild(L"Could not initialize IMediaControl");
  if (!queryGraph(IID_IMediaSeeking, &gGraph.seeking))
    return failBuild(L"Could not initialize IMediaSeeking");
  if (!queryGraph(IID_IMediaEventEx, &gGraph.events)) return failBuild(L"Could not initialize IMediaEventEx");
  gGraph.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), message, 0);
  gGraphReady = true;
  return 0;
}

void DirectShowDeInit() {
  // No Stop first: the graph, and its playback, ends with its last reference.
  if (gGraph.builder != nullptr) gGraph.builder->Release();
  if (gGraph.control != nullptr) gGraph.control->Release();
  if (gGraph.seeking != nullptr) gGraph.seeking->Release();
  if (gGraph.events != nullptr) {
    gGraph.events->SetNotifyWindow(0, 0, 0);
    gGraph.events->Release();
  }
  gGraph = PlaybackGraph{};
  gGraphReady = false;
}

DSSound::DSSound(const wchar_t* file, HWND window, int message) {
  DirectShowDeInit();
  DirectShowInit(window, message);
  copyPath(path, file);
  if (!gGraphReady) return;
  gGraph.builder->RenderFile(path, nullptr);
  // Run then Pause leaves the graph cued at the start, so play sounds at once.
  gGraph.control->Run();
  gGraph.control->Pause();
}

// Deleting a DSSound leaves the graph, and its music, as they are.
DSSound::~DSSound() {}

bool DSSound::play() {
  return DirectShowPlay();
}

void DSSound::stop() {
  DirectShowStop();
}

bool DirectShowPlay() {
  if (!gGraphReady) return false;
  return gGraph.control->Run() == S_OK;
}

void DirectShowPause() {
  if (gGraphReady) gGraph.control->Pause();
}

void DirectShowStop() {
  if (gGraphReady) gGraph.control->Stop();
}

LONG DirectShowGetEvent(LONG* eventCode, LONG* param1, LONG* param2) {
  LONG code = 0;
  LONG_PTR first = 0;
  LONG_PTR second = 0;
  const HRESULT result = gGraphReady ? gGraph.events->GetEvent(&code, &first, &second, 0) : E_FAIL;
  // The parameters travel as the interface's 32-bit longs.
  if (eventCode != nullptr) *eventCode = code;
  if (param1 != nullptr) *param1 = static_cast<LONG>(first);
  if (param2 != nullptr) *param2 = static_cast<LONG>(second);
  return result;
}

void DirectShowFreeEvent(LONG eventCode, LONG param1, LONG param2) {
  if (gGraphReady) gGraph.events->FreeEventParams(eventCode, param1, param2);
}

void quickPlay(const wchar_t* file) {
  // Joins the file's chain to whatever the graph holds; nothing is removed.
  if (!gGraphReady) return;
  gGraph.builder->RenderFile(file, nullptr);
  gGraph.control->Run();
}
