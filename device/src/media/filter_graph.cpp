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
#include "core/api_call.h"
#include "core/replay.h"
#include "files/file_layers.h"

namespace device::media {
namespace {

// Plays the audio streams of media files through one object with four COM interfaces. The graph
// owns its chains and lends them to the mixer; RenderFile adds them, and updateStreams switches
// them on or off after a state change. A tick hook watches for their end and queues EC_COMPLETE,
// which GetEvent hands out. gHeard holds no reference: creating a graph silences the one before
// it, and the destructor clears the pointer if it still names the dying graph.
FilterGraph* gHeard = nullptr;  // the newest graph: the only one the mixer plays

// The name recorded with AddRef and Release, showing which interface the call came through.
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
  // The braced form takes 38 characters and a terminator, so 40 bytes are enough.
  char text[40];
  std::snprintf(text, sizeof text, "{%08" PRIX32 "-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", iid.Data1,
                unsigned(iid.Data2), unsigned(iid.Data3), iid.Data4[0], iid.Data4[1], iid.Data4[2],
                iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

// Converts frames to units of 100 ns: kSampleRate frames give 10,000,000. Multiplying first keeps
// the fraction of a second that dividing first would lose.
LONGLONG referenceTime(uint64_t frames) {
  return LONGLONG(frames * 10'000'000 / audio::kSampleRate);
}

const bool kRegistered = (registerComClass(CLSID_FilterGraph, &FilterGraph::create), true);

}  // namespace

// The cast holds only because each part is a base of FilterGraph; it also adjusts the address from
// that part to the whole object.
template <typename Interface>
FilterGraph& GraphPart<Interface>::graph() {
  return static_cast<FilterGraph&>(*this);
}
template <typename Interface>
HRESULT GraphPart<Interface>::QueryInterface(REFIID iid, void** object) {
  return graph().queryInterface(iid, object);
}
// All parts share the graph's one count, so a reference taken through one interface may be
// released through another.
template <typename Interface>
ULONG GraphPart<Interface>::AddRef() {
  return graph().addRef(partName<Interface>());
}
template <typename Interface>
ULONG GraphPart<Interface>::Release() {
  return graph().release(partName<Interface>());
}
// The member bodies are defined in this source file, so they are instantiated here for all four
// interfaces.
template class GraphPart<IGraphBuilder>;
template class GraphPart<IMediaControl>;
template class GraphPart<IMediaSeeking>;
template class GraphPart<IMediaEventEx>;

IUnknown* FilterGraph::create() {
  (void)kRegistered;
  audio::ensureOutput();
  // The older graph is silenced, not released: its holders still own it and may go on calling it.
  if (gHeard) gHeard->silence();
  gHeard = new FilterGraph();
  return static_cast<IGraphBuilder*>(gHeard);
}

FilterGraph::FilterGraph() {
  // The hook captures this, so the destructor has to remove it.
  tickHook_ = audio::addTickHook([this] { checkComplete(); });
}

FilterGraph::~FilterGraph() {
  audio::removeTickHook(tickHook_);
  // Each chain leaves the mixer while it is still alive; chains_ frees the streams only after this
  // body has ended.
  for (auto& chain : chains_) audio::Mixer::instance().remove(chain.get());
  // An older graph may die after a newer one took over, and must not clear the newer one's
  // pointer.
  if (gHeard == this) gHeard = nullptr;
}

HRESULT FilterGraph::queryInterface(REFIID iid, void** object) {
  // While the handshake stands at Query, the query is answered without being recorded. handOver
  // then moves it to Release, which keeps the next Release out of the trace as well.
  if (handshake_ == Handshake::Query) return handOver(iid, object);
  auto describe = [&] { return iidName(iid); };
  if (!object) return api::record("QueryInterface", E_POINTER, hresult, describe);
  *object = nullptr;
  return api::call(
      "QueryInterface", hresult,
      [&] {
        // A fault may also name the interface: "QueryInterface(IID_IMediaControl)".
        if (auto f = api::injected<HRESULT>("QueryInterface(" + iidName(iid) + ")")) return *f;
        return handOver(iid, object);
      },
      describe);
}

HRESULT FilterGraph::handOver(REFIID iid, void** object) {
  // Moves on even if the interface turns out to be refused, since the reference held before the
  // query is released either way.
  if (handshake_ == Handshake::Query) handshake_ = Handshake::Release;
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown is answered with the IGraphBuilder part, the same pointer create returns, because COM
  // compares objects by that address. The casts matter: each interface lives at its own address
  // within the object.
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
  // Counted directly and not through addRef, which would record an AddRef the program did not
  // make.
  ++references_;
  return S_OK;
}

ULONG FilterGraph::addRef(const char* via) {
  ULONG count = ++references_;
  return api::record("AddRef", count, decimal, [&] { return via; });
}

ULONG FilterGraph::release(const char* via) {
  ULONG count = --references_;
  // Read before the state moves to Done, so just the one Release that closes the handshake goes
  // unrecorded.
  bool handedOver = handshake_ == Handshake::Release;
  handshake_ = Handshake::Done;
  if (!handedOver) api::record("Release", count, decimal, [&] { return via; });
  if (count == 0) delete this;
  return count;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
  return api::call(
      "RenderFile", hresult, [&] { return renderFile(file, playList); },
      [&] { return args(quoted(file), quoted(playList)); });
}

// Probes the file once and opens each stream it lists with the same analysis. Streams that do not
// open are skipped; the call fails if none opens or the mixer takes none.
HRESULT FilterGraph::renderFile(LPCWSTR file, LPCWSTR playList) {
  if (!file) return E_POINTER;
  if (playList) return E_INVALIDARG;
  std::string path = files::hostFile(file, files::Access::Read);
  std::vector<int> streams;
  audio::ProbedFile analysis;
  HRESULT probed = audio::AudioStream::probe(path, streams, &analysis);
  if (FAILED(probed)) return probed;
  std::vector<std::unique_ptr<audio::AudioStream>> added;
  for (int index : streams)
    if (auto stream = audio::AudioStream::open(path, index, &analysis)) added.push_back(std::move(stream));
  if (added.empty()) return VFW_E_UNSUPPORTED_STREAM;
  // Chains from earlier calls stay in the graph, so success is judged by growth and not by chains_
  // being non-empty.
  size_t before = chains_.size();
  for (auto& stream : added) {
    if (!audio::Mixer::instance().add(stream.get())) continue;  // the mixer is full: this chain is left out
    chains_.push_back(std::move(stream));
  }
  if (chains_.size() == before) return E_OUTOFMEMORY;
  // The new chains have yet to finish, so completion may be reported again. updateStreams then
  // gives them the current state: a file added to a running, unsilenced graph starts at once.
  completeQueued_ = false;
  updateStreams();
  return S_OK;
}

HRESULT FilterGraph::Run() {
  return api::call(
      "Run", hresult, [&] { return changeState(State::Running); }, api::noArgs);
}

HRESULT FilterGraph::Pause() {
  return api::call(
      "Pause", hresult, [&] { return changeState(State::Paused); }, api::noArgs);
}

HRESULT FilterGraph::Stop() {
  return api::call(
      "Stop", hresult, [&] { return changeState(State::Stopped); }, api::noArgs);
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
  return api::call(
      "GetCurrentPosition", hresult,
      [&] {
        if (!current) return E_POINTER;
        uint64_t frames = 0;
        // The chain furthest along sets the position; without chains it starts from 0, whereas
        // GetDuration fails.
        for (auto& chain : chains_) frames = std::max(frames, chain->consumedFrames());
        *current = referenceTime(replay::position(frames));
        return S_OK;
      },
      api::noArgs);
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  return api::call(
      "GetDuration", hresult,
      [&] {
        if (!duration) return E_POINTER;
        if (chains_.empty()) return E_FAIL;
        uint64_t frames = 0;
        for (auto& chain : chains_) frames = std::max(frames, chain->durationFrames());
        *duration = referenceTime(frames);
        return S_OK;
      },
      api::noArgs);
}

// The timeout is recorded but not waited for: an empty queue gives E_ABORT at once.
HRESULT FilterGraph::GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
  return api::call(
      "GetEvent", hresult, [&] { return takeEvent(eventCode, param1, param2); },
      [&] { return args(timeoutMs); });
}

HRESULT FilterGraph::takeEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2) {
  // Checked before the queue is touched, so a call with a null pointer loses no event.
  if (!eventCode || !param1 || !param2) return E_POINTER;
  if (events_.empty()) return E_ABORT;
  Event event = events_.front();
  events_.erase(events_.begin());
  *eventCode = event.code;
  *param1 = event.param1;
  *param2 = event.param2;
  return S_OK;
}

HRESULT FilterGraph::FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  // No event of this graph carries memory.
  return api::call(
      "FreeEventParams", hresult, [] { return S_OK; }, [&] { return args(eventCode, param1, param2); });
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) {
  return api::call(
      "SetNotifyWindow", hresult,
      [&] {
        notifyWindow_ = window;
        // A null window turns notification off and clears the message and its data; events are
        // still queued for GetEvent.
        notifyMessage_ = window ? message : 0;
        notifyData_ = window ? instanceData : 0;
        return S_OK;
      },
      [&] { return args(hex(uint64_t(window)), hex(uint32_t(message)), instanceData); });
}

HRESULT FilterGraph::changeState(State state) {
  setState(state);
  return S_OK;
}

void FilterGraph::setState(State state) {
  // Only a real change into Running allows a new completion event. Calling Run again on a running
  // graph that has finished does not queue a second one.
  if (state == State::Running && state_ != State::Running) {
    completeQueued_ = false;
    audio::Mixer::instance().watchForSound();
  }
  state_ = state;
  updateStreams();
}

// Leaves state_ alone, so later state calls still succeed, but updateStreams keeps the chains
// inactive and checkComplete no longer reports their end.
void FilterGraph::silence() {
  silenced_ = true;
  updateStreams();
}

void FilterGraph::updateStreams() {
  bool audible = state_ == State::Running && !silenced_;
  for (auto& chain : chains_) chain->setActive(audible);
}

void FilterGraph::checkComplete() {
  // The test for no chains is needed because all_of is true for an empty list. completeQueued_
  // stops later ticks from queueing the same end again.
  if (state_ != State::Running || silenced_ || chains_.empty() || completeQueued_) return;
  if (!std::all_of(chains_.begin(), chains_.end(), [](auto& chain) { return chain->finished(); })) return;
  // Asked last, once the chains have really finished; the event is queued only if the replay layer
  // agrees.
  if (replay::deviceEvent(replay::Item::Kind::Complete)) complete();
}

void FilterGraph::complete() {
  completeQueued_ = true;
  queueEvent({EC_COMPLETE, S_OK, 0});
}

// Completes the newest graph without checkComplete's tests of state and chains; does nothing when
// there is no graph.
void completeHeardGraph() {
  if (gHeard) gHeard->complete();
}

void FilterGraph::queueEvent(Event event) {
  // Queued before the message is posted, so a program that answers the message with GetEvent finds
  // the event waiting.
  events_.push_back(event);
  if (notifyWindow_)
    PostMessageW(reinterpret_cast<HWND>(notifyWindow_), UINT(notifyMessage_), 0, LPARAM(notifyData_));
}

}  // namespace device::media
