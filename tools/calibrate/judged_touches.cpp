// Following a replay as the game saw it, to find which note each touch hit.
// The note model and the judging rules mirror the game's: a note's place is
// its start line plus the frames' elapsed time, and a touch asks the notes in
// chart order, the first that answers deciding.
#include "judged_touches.h"

#include <algorithm>
#include <string_view>

#include "game.h"
#include "judging.h"
#include "playfield_model.h"
#include "stage.h"

namespace calibrate {
namespace {

using device::replay::Item;
using device::replay::Step;

using namespace motion;
using judging::Zone;

using playfield::kTouchLine;

struct LiveNote {
  NoteKind kind;
  int32_t tick;
  int32_t line;
  double y;
};

class Follower {
 public:
  Follower(const device::replay::Header& header, const std::vector<ChartEvent>& chart)
      : width_(header.screenWidth), height_(header.screenHeight), chart_(chart) {
    StageGeometry geometry = stageGeometry(width_, height_);
    scale_ = geometry.scale;
    yOffset_ = geometry.yOffset;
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

  void startTrack() {
    notes_.clear();
    for (const ChartEvent& event : chart_) {
      NoteKind kind = noteKindFor(event.letter);
      if (kind == NoteKind::None) continue;
      double lead = static_cast<double>(int64_t{-kLeadTime} - event.tick);
      notes_.push_back(
          {kind, event.tick, event.letterAt.line, lead * kSpeed + double(yOffset_ + kStartLine)});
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
    for (LiveNote& note : notes_) note.y = note.y + static_cast<double>(dt) * kSpeed;
    double bottom = yOffset_ + kBottom;
    std::erase_if(notes_, [bottom](const LiveNote& n) { return n.y > bottom; });
    elapsed_ += dt;
    lastFrame_ = now_;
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
    for (auto note = notes_.begin(); note != notes_.end(); ++note) {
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
      notes_.erase(note);
      break;
    }
    run.touches.push_back(touch);
  }

  int width_;
  int height_;
  int scale_ = 1;
  int yOffset_ = 0;
  const std::vector<ChartEvent>& chart_;
  std::vector<LiveNote> notes_;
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
