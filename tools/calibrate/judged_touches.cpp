// Following a replay as the game saw it, to find which note each touch hit.
// The notes move in the game's own note list, which updates only those near
// or on the playfield one by one and gives every note the very position the
// game's frames give it; a touch asks the notes in chart order, the first
// that answers deciding.
#include "judged_touches.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "game.h"
#include "judging.h"
#include "note_list.h"
#include "notes.h"
#include "playfield_model.h"
#include "stage.h"

namespace calibrate {
namespace {

using device::replay::Item;
using device::replay::Step;

using namespace motion;
using judging::Zone;

using playfield::kTouchLine;

// Every kind moves alike; the kind only says which zones it answers.
class TrackedNote : public Note {
 public:
  TrackedNote(NoteKind kind, int32_t tick, int32_t line) : Note(tick), kind(kind), line(line) {}
  NoteKind kind;
  int32_t line;
};

class Follower {
 public:
  Follower(const device::replay::Header& header, const std::vector<ChartEvent>& chart)
      : width_(header.screenWidth), height_(header.screenHeight), chart_(chart) {
    StageGeometry geometry = stageGeometry(width_, height_);
    scale_ = geometry.scale;
    yOffset_ = geometry.yOffset;
    // The notes and their list read the playfield's offset from the game's Stage.
    stage_ = std::make_unique<Stage>(nullptr, nullptr);
    stage_->yOffset = yOffset_;
    stage_->scale = scale_;
    gStage = stage_.get();
  }
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;
  ~Follower() {
    deleteNotes();
    gStage = nullptr;
  }

  void item(const Item& item) {
    switch (item.kind) {
      case Item::Kind::Step:
        if (item.step == Step::Frame) frame();
        now_ += item.deltaMs;
        break;
      case Item::Kind::Input:
        input(item);
        break;
      case Item::Kind::Call:
        call(item.call);
        break;
      default:
        break;
    }
  }

  Run run;

 private:
  enum class State { Idle, Playing, Paused };

  void deleteNotes() {
    for (Note* note : notes_) delete note;
    notes_.clear();
  }

  void startTrack() {
    deleteNotes();
    for (const ChartEvent& event : chart_) {
      NoteKind kind = noteKindFor(event.letter);
      if (kind != NoteKind::None) notes_.push_back(new TrackedNote(kind, event.tick, event.letterAt.line));
    }
    state_ = State::Playing;
    lastFrame_ = now_;
    elapsed_ = 0;
    ++run.tracksPlayed;
  }

  // The game's frame read the clock before presenting; the notes move by
  // the time since the previous frame and leave past the bottom.
  void frame() {
    if (state_ != State::Playing) return;
    uint32_t dt = now_ - lastFrame_;
    dropPassed(notes_.advance(dt).passed);
    elapsed_ += dt;
    lastFrame_ = now_;
  }

  // Takes out every note past the bottom, all at or before index `last`:
  // the front run at once, any further one (a chart out of time order) by itself.
  void dropPassed(std::ptrdiff_t last) {
    if (last < 0) return;
    const double bottom = yOffset_ + kBottom;
    std::ptrdiff_t front = 0;
    while (front <= last && notes_[size_t(front)]->y > bottom) ++front;
    for (std::ptrdiff_t i = last; i >= front; --i) {
      Note* note = notes_[size_t(i)];
      if (note->y <= bottom) continue;
      notes_.erase(notes_.begin() + i);
      delete note;
    }
    for (std::ptrdiff_t i = 0; i < front; ++i) delete notes_[size_t(i)];
    notes_.dropFront(size_t(front));
  }

  void call(std::string_view text) {
    // The game opens a track's chart for reading as the track starts.
    if (text.starts_with("_wfopen(") && text.find(".txt\", \"r\")") != std::string_view::npos) {
      startTrack();
      return;
    }
    if (state_ == State::Idle) return;
    if (text.starts_with("Stop(")) {
      state_ = State::Idle;
    } else if (text.starts_with("Pause(") && state_ == State::Playing) {
      // While paused the game keeps the time since the last frame and, on
      // resuming, counts it twice.
      pauseOffset_ = now_ - lastFrame_;
      state_ = State::Paused;
    } else if (text.starts_with("Run(") && state_ == State::Paused) {
      lastFrame_ = now_ - 2 * pauseOffset_;
      state_ = State::Playing;
    }
  }

  void input(const Item& item) {
    if (state_ != State::Playing) return;
    const device::InputEvent& e = item.input;
    int x = std::clamp(e.x, 0, std::max(width_ - 1, 0));
    int y = std::clamp(e.y, 0, std::max(height_ - 1, 0));
    if (e.kind == device::InputEvent::Kind::Key) {
      int lane = playfield::arrowTapX(e.key);
      if (lane < 0) return;
      x = lane * scale_;
      y = (yOffset_ + kTouchLine) * scale_;
    } else if (e.kind != device::InputEvent::Kind::Down) {
      return;
    } else if (inBackZone(x, y, width_, scale_) || inPauseZone(x, y, width_, height_, scale_)) {
      return;
    }
    if (y < (yOffset_ + kTouchLine) * scale_) return;
    judge(item.line, judging::zoneAt(x, scale_));
  }

  void judge(uint32_t replayLine, Zone zone) {
    JudgedTouch touch;
    touch.replayLine = replayLine;
    touch.atMs = now_;
    // A note the list moves in bulk holds an older y, but both that and its
    // true place lie above the hit zone.
    for (auto at = notes_.begin(); at != notes_.end(); ++at) {
      auto* note = static_cast<TrackedNote*>(*at);
      int result = judging::answer(note->kind, zone);
      if (result == 0 || note->y > yOffset_ + kHitZoneBottom) continue;
      if (note->y < yOffset_ + kHitZoneTop) {
        touch.result = -1;
        break;
      }
      touch.result = result;
      touch.noteLine = note->line;
      touch.noteTick = note->tick;
      double trackMs = double(elapsed_) + double(uint32_t(now_ - lastFrame_));
      touch.lateMs = trackMs - note->tick - judging::hitCentreMs();
      notes_.erase(at);
      delete note;
      break;
    }
    run.touches.push_back(touch);
  }

  int width_;
  int height_;
  int scale_ = 1;
  int yOffset_ = 0;
  const std::vector<ChartEvent>& chart_;
  std::unique_ptr<Stage> stage_;
  NoteList notes_;
  State state_ = State::Idle;
  uint32_t now_ = 0;
  uint32_t lastFrame_ = 0;
  uint32_t pauseOffset_ = 0;
  uint64_t elapsed_ = 0;  // track time: the frames' elapsed times summed
};

}  // namespace

Run judgedTouches(const device::replay::Recording& recording, const std::vector<ChartEvent>& chart) {
  Follower follower(recording.header, chart);
  for (const Item& item : recording.items) follower.item(item);
  return follower.run;
}

}  // namespace calibrate
