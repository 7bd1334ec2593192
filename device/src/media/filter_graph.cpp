// The media graph: its interfaces, state changes, positions and events.
// Everything runs on the program's thread; the mixer only reads the chains'
// atomics, and the end of the chains is noticed by a clock tick hook.
#include "media/filter_graph.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <type_traits>

#include <device/files.h>
#include <device/window.h>

#include "audio/mixer.h"
#include "audio/output.h"
#include "core/trace.h"

namespace device::media {
namespace {

FilterGraph* gHeard = nullptr;  // the newest graph: the only one the mixer plays

template <typename Interface>
const char* partName() {
  if constexpr (std::is_same_v<Interface, IGraphBuilder>) return "IGraphBuilder";
  if constexpr (std::is_same_v<Interface, IMediaControl>) return "IMediaControl";
  if constexpr (std::is_same_v<Interface, IMediaSeeking>) return "IMediaSeeking";
  if constexpr (std::is_same_v<Interface, IMediaEventEx>) return "IMediaEventEx";
}

std::string iidName(REFIID iid) {
  if (iid == IID_IUnknown) return "IID_IUnknown";
  if (iid == IID_IGraphBuilder) return "IID_IGraphBuilder";
  if (iid == IID_IMediaControl) return "IID_IMediaControl";
  if (iid == IID_IMediaSeeking) return "IID_IMediaSeeking";
  if (iid == IID_IMediaEventEx) return "IID_IMediaEventEx";
  char text[40];
  std::snprintf(text, sizeof text, "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", iid.Data1,
                unsigned(iid.Data2), unsigned(iid.Data3), iid.Data4[0], iid.Data4[1], iid.Data4[2],
                iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

HRESULT traced(const char* function, const std::string& arguments, HRESULT result) {
  if (tracing()) traceCall(function, arguments, hresult(result));
  return result;
}

std::optional<HRESULT> injected(const char* function, const std::string& arguments) {
  if (auto f = fault(function)) return traced(function, arguments, HRESULT(*f));
  return std::nullopt;
}

LONGLONG referenceTime(uint64_t frames) {
  return LONGLONG(frames * 10'000'000 / audio::kSampleRate);
}

const bool kRegistered = (registerComClass(CLSID_FilterGraph, &FilterGraph::create), true);

}  // namespace

template <typename Interface>
FilterGraph& GraphPart<Interface>::graph() {
  return static_cast<FilterGraph&>(*this);
}
template <typename Interface>
HRESULT GraphPart<Interface>::QueryInterface(REFIID iid, void** object) {
  return graph().queryInterface(iid, object);
}
template <typename Interface>
ULONG GraphPart<Interface>::AddRef() {
  return graph().addRef(partName<Interface>());
}
template <typename Interface>
ULONG GraphPart<Interface>::Release() {
  return graph().release(partName<Interface>());
}
template class GraphPart<IGraphBuilder>;
template class GraphPart<IMediaControl>;
template class GraphPart<IMediaSeeking>;
template class GraphPart<IMediaEventEx>;

IUnknown* FilterGraph::create() {
  (void)kRegistered;
  audio::ensureOutput();
  if (gHeard) gHeard->silence();
  gHeard = new FilterGraph();
  return static_cast<IGraphBuilder*>(gHeard);
}

FilterGraph::FilterGraph() {
  tickHook_ = audio::addTickHook([this] { checkComplete(); });
}

FilterGraph::~FilterGraph() {
  audio::removeTickHook(tickHook_);
  for (auto& chain : chains_) audio::Mixer::instance().remove(chain.get());
  if (gHeard == this) gHeard = nullptr;
}

HRESULT FilterGraph::queryInterface(REFIID iid, void** object) {
  if (handshake_ == Handshake::Query) return handOver(iid, object);
  std::string arguments = tracing() ? iidName(iid) : std::string();
  if (!object) return traced("QueryInterface", arguments, E_POINTER);
  *object = nullptr;
  if (auto f = injected("QueryInterface", arguments)) return *f;
  if (auto f = fault("QueryInterface(" + iidName(iid) + ")"))
    return traced("QueryInterface", arguments, HRESULT(*f));
  return traced("QueryInterface", arguments, handOver(iid, object));
}

HRESULT FilterGraph::handOver(REFIID iid, void** object) {
  if (handshake_ == Handshake::Query) handshake_ = Handshake::Release;
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
    *object = static_cast<IGraphBuilder*>(this);
  else if (iid == IID_IMediaControl)
    *object = static_cast<IMediaControl*>(this);
  else if (iid == IID_IMediaSeeking)
    *object = static_cast<IMediaSeeking*>(this);
  else if (iid == IID_IMediaEventEx)
    *object = static_cast<IMediaEventEx*>(this);
  else
    return E_NOINTERFACE;
  ++references_;
  return S_OK;
}

ULONG FilterGraph::addRef(const char* via) {
  ULONG count = ++references_;
  if (tracing()) traceCall("AddRef", via, std::to_string(count));
  return count;
}

ULONG FilterGraph::release(const char* via) {
  ULONG count = --references_;
  bool handedOver = handshake_ == Handshake::Release;
  handshake_ = Handshake::Done;
  if (tracing() && !handedOver) traceCall("Release", via, std::to_string(count));
  if (count == 0) delete this;
  return count;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
  std::string arguments = tracing() ? quoted(file) + ", " + quoted(playList) : std::string();
  if (auto f = injected("RenderFile", arguments)) return *f;
  if (!file) return traced("RenderFile", arguments, E_POINTER);
  if (playList) return traced("RenderFile", arguments, E_INVALIDARG);
  std::string path = nativePath(file);
  std::vector<int> streams;
  HRESULT probed = audio::AudioStream::probe(path, streams);
  if (FAILED(probed)) return traced("RenderFile", arguments, probed);
  std::vector<std::unique_ptr<audio::AudioStream>> added;
  for (int index : streams)
    if (auto stream = audio::AudioStream::open(path, index)) added.push_back(std::move(stream));
  if (added.empty()) return traced("RenderFile", arguments, VFW_E_UNSUPPORTED_STREAM);
  size_t before = chains_.size();
  for (auto& stream : added) {
    if (!audio::Mixer::instance().add(stream.get())) continue;  // the mixer is full: this chain is left out
    chains_.push_back(std::move(stream));
  }
  if (chains_.size() == before) return traced("RenderFile", arguments, E_OUTOFMEMORY);
  completeQueued_ = false;
  updateStreams();
  return traced("RenderFile", arguments, S_OK);
}

HRESULT FilterGraph::Run() {
  if (auto f = injected("Run", "")) return *f;
  setState(State::Running);
  return traced("Run", "", S_OK);
}

HRESULT FilterGraph::Pause() {
  if (auto f = injected("Pause", "")) return *f;
  setState(State::Paused);
  return traced("Pause", "", S_OK);
}

HRESULT FilterGraph::Stop() {
  if (auto f = injected("Stop", "")) return *f;
  setState(State::Stopped);
  return traced("Stop", "", S_OK);
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
  if (auto f = injected("GetCurrentPosition", "")) return *f;
  if (!current) return traced("GetCurrentPosition", "", E_POINTER);
  uint64_t frames = 0;
  for (auto& chain : chains_) frames = std::max(frames, chain->consumedFrames());
  *current = referenceTime(frames);
  return traced("GetCurrentPosition", "", S_OK);
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  if (auto f = injected("GetDuration", "")) return *f;
  if (!duration) return traced("GetDuration", "", E_POINTER);
  if (chains_.empty()) return traced("GetDuration", "", E_FAIL);
  uint64_t frames = 0;
  for (auto& chain : chains_) frames = std::max(frames, chain->durationFrames());
  *duration = referenceTime(frames);
  return traced("GetDuration", "", S_OK);
}

HRESULT FilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
  std::string arguments = tracing() ? std::to_string(timeoutMs) : std::string();
  if (auto f = injected("GetEvent", arguments)) return *f;
  if (!eventCode || !param1 || !param2) return traced("GetEvent", arguments, E_POINTER);
  if (events_.empty()) return traced("GetEvent", arguments, E_ABORT);
  Event event = events_.front();
  events_.erase(events_.begin());
  *eventCode = event.code;
  *param1 = event.param1;
  *param2 = event.param2;
  return traced("GetEvent", arguments, S_OK);
}

HRESULT FilterGraph::FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  std::string arguments =
      tracing() ? std::to_string(eventCode) + ", " + std::to_string(param1) + ", " + std::to_string(param2)
                : "";
  if (auto f = injected("FreeEventParams", arguments)) return *f;
  return traced("FreeEventParams", arguments, S_OK);  // no event of this graph carries memory
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
  std::string arguments =
      tracing() ? hex(uint64_t(window)) + ", " + hex(uint32_t(message)) + ", " + std::to_string(instanceData)
                : "";
  if (auto f = injected("SetNotifyWindow", arguments)) return *f;
  notifyWindow_ = window;
  notifyMessage_ = window ? message : 0;
  notifyData_ = window ? instanceData : 0;
  return traced("SetNotifyWindow", arguments, S_OK);
}

void FilterGraph::setState(State state) {
  if (state == State::Running && state_ != State::Running) completeQueued_ = false;
  state_ = state;
  updateStreams();
}

void FilterGraph::silence() {
  silenced_ = true;
  updateStreams();
}

void FilterGraph::updateStreams() {
  bool audible = state_ == State::Running && !silenced_;
  for (auto& chain : chains_) chain->setActive(audible);
}

void FilterGraph::checkComplete() {
  if (state_ != State::Running || silenced_ || chains_.empty() || completeQueued_) return;
  if (!std::all_of(chains_.begin(), chains_.end(), [](auto& chain) { return chain->finished(); })) return;
  completeQueued_ = true;
  queueEvent({EC_COMPLETE, S_OK, 0});
}

void FilterGraph::queueEvent(Event event) {
  events_.push_back(event);
  if (notifyWindow_)
    PostMessageW(reinterpret_cast<HWND>(notifyWindow_), UINT(notifyMessage_), 0, LPARAM(notifyData_));
}

}  // namespace device::media
