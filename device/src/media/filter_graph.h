// The media graph object behind CLSID_FilterGraph: one decoding chain per
// audio stream of each rendered file, all mixed by the device mixer while the
// graph runs. Only the newest graph of the process is heard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <device/dshow.h>

#include "audio/audio_stream.h"

namespace device::media {

class FilterGraph;

// A replay's recorded end of the music: the graph that is heard queues
// EC_COMPLETE as if its streams had just played out.
void completeHeardGraph();

// Each interface is its own part so that the trace can tell which one a
// program called AddRef, Release or QueryInterface on.
template <typename Interface>
class GraphPart : public Interface {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

 protected:
  FilterGraph& graph();
};

class FilterGraph final : public GraphPart<IGraphBuilder>,
                          public GraphPart<IMediaControl>,
                          public GraphPart<IMediaSeeking>,
                          public GraphPart<IMediaEventEx> {
 public:
  enum class State { Stopped, Paused, Running };

  // A new graph with one reference; the graph that was heard before is silenced.
  static IUnknown* create();

  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
  HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instanceData) override;

  HRESULT queryInterface(REFIID iid, void** object);
  ULONG addRef(const char* via);
  ULONG release(const char* via);

  State state() const { return state_; }
  bool silenced() const { return silenced_; }
  size_t chains() const { return chains_.size(); }

 private:
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  // CoCreateInstance hands the new object over with one QueryInterface and
  // one Release of its own; those belong to the creation, not to the program,
  // so they are neither traced nor subject to faults.
  enum class Handshake { Query, Release, Done };

  FilterGraph();
  ~FilterGraph();
  HRESULT handOver(REFIID iid, void** object);
  // The work of the public methods, which add the fault and the trace.
  HRESULT renderFile(LPCWSTR file, LPCWSTR playList);
  HRESULT takeEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2);
  HRESULT changeState(State state);
  void setState(State state);
  void silence();
  void updateStreams();
  void checkComplete();
  void complete();
  friend void completeHeardGraph();
  void queueEvent(Event event);

  ULONG references_ = 1;
  Handshake handshake_ = Handshake::Query;
  State state_ = State::Stopped;
  bool silenced_ = false;
  bool completeQueued_ = false;
  std::vector<std::unique_ptr<audio::AudioStream>> chains_;
  std::vector<Event> events_;
  OAHWND notifyWindow_ = 0;
  LONG notifyMessage_ = 0;
  LONG_PTR notifyData_ = 0;
  int tickHook_ = -1;
};

}  // namespace device::media
