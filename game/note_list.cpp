// The note list and the frame's note pass. A note's y gains the same travel
// every frame, rounded to a multiple of its own unit in the last place; for
// all positions with one binary exponent that unit is the same, and so is
// the rounded travel, unless the sum leaves the exponent or falls on a tie.
// The notes far above the playfield are kept in such groups, in list order,
// and only a count per group moves; a note that would leave its group, and
// every note near the playfield, is updated by itself.
#include "note_list.h"

#include <algorithm>
#include <cmath>

#include "game.h"
#include "notes.h"
#include "stage.h"

namespace {

constexpr int kMantissaBits = 52;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

double power(int e) {
  return std::ldexp(1.0, e);
}

}  // namespace

NoteList& NoteList::operator=(std::vector<Note*> notes) {
  notes_ = std::move(notes);
  reset();
  return *this;
}

void NoteList::reserve(std::size_t count) {
  notes_.reserve(count);
  group_.reserve(count);
  joined_.reserve(count);
}

void NoteList::push_back(Note* note) {
  if (!dirty_) wakeAll(kNone);
  notes_.push_back(note);
  dirty_ = true;
}

void NoteList::clear() {
  notes_.clear();
  reset();
}

void NoteList::shrink_to_fit() {
  notes_.shrink_to_fit();
  group_.shrink_to_fit();
  joined_.shrink_to_fit();
}

NoteList::const_iterator NoteList::erase(const_iterator position) {
  const std::size_t at = head_ + static_cast<std::size_t>(position - begin());
  // A grouped note taken out (never in play: they are far from the hit zone)
  // ends the groups; its neighbours get their true places first.
  if (!dirty_ && at >= live_) wakeAll(at);
  // The notes before it move up one: the front is short, the rest may be long.
  for (std::size_t k = at; k > head_; --k) notes_[k] = notes_[k - 1];
  ++head_;
  return notes_.data() + at + 1;
}

void NoteList::dropFront(std::size_t count) {
  head_ = std::min(head_ + count, notes_.size());
  if (head_ == notes_.size()) {
    clear();
    return;
  }
  live_ = std::max(live_, head_);
  for (std::size_t& start : start_) start = std::max(start, head_);
}

void NoteList::reset() {
  head_ = 0;
  live_ = 0;
  start_.fill(0);
  dirty_ = true;
}

int NoteList::lowestGroup() const {
  // A grouped note must read as above the playfield, and above the hit zone.
  const double top = gStage->yOffset + 90;
  int e = 0;
  while (e < kGroups && -power(e) >= top) ++e;
  return e;
}

double NoteList::positionOf(std::size_t at) const {
  const int e = group_[at];
  const uint64_t units = units_[static_cast<std::size_t>(e)] - joined_[at];
  return notes_[at]->y + static_cast<double>(units) * power(e - kMantissaBits);
}

void NoteList::wake(std::size_t at) {
  if (group_[at] == kLive) return;
  notes_[at]->y = positionOf(at);
  group_[at] = kLive;
}

void NoteList::wakeAll(std::size_t except) {
  for (std::size_t at = live_; at < notes_.size(); ++at)
    if (at != except) wake(at);
  dirty_ = true;
}

void NoteList::file(std::size_t at) {
  const double y = notes_[at]->y;
  if (!(y <= -power(lowest_) && y > -power(kGroups))) {
    group_[at] = kLive;
    return;
  }
  const int e = std::ilogb(y);
  group_[at] = static_cast<int8_t>(e);
  joined_[at] = units_[static_cast<std::size_t>(e)];
}

void NoteList::settle() {
  if (dirty_) return;
  for (std::size_t at = live_; at < notes_.size(); ++at) {
    notes_[at]->y = positionOf(at);
    joined_[at] = units_[static_cast<std::size_t>(group_[at])];
  }
}

std::size_t NoteList::judgeable() const {
  // Groups not built, or built for another playfield, say nothing.
  if (dirty_ || lowestGroup() != lowest_) return size();
  return live_ - head_;
}

void NoteList::rebuild() {
  const std::size_t n = notes_.size();
  group_.assign(n, kLive);
  joined_.assign(n, 0);
  // The grouped notes are the longest end of the list that is far above the
  // playfield and in order of falling y (a chart in time order).
  std::size_t first = n;
  while (first > head_) {
    const double y = notes_[first - 1]->y;
    if (!(y <= -power(lowest_) && y > -power(kGroups))) break;
    if (first < n && y < notes_[first]->y) break;
    --first;
  }
  for (std::size_t at = first; at < n; ++at) file(at);
  live_ = first;
  start_.fill(first);
  regroup(first);
  dirty_ = false;
}

// Finds where the live notes end and each group starts, after this frame's
// moves (which only lower a note's group).
void NoteList::regroup(std::size_t liveEnd) {
  const std::size_t n = notes_.size();
  while (liveEnd < n && group_[liveEnd] == kLive) ++liveEnd;
  live_ = liveEnd;
  std::size_t at = liveEnd;
  for (int e = 0; e < kGroups; ++e) {
    at = std::max(at, start_[static_cast<std::size_t>(e)]);
    while (at < n && group_[at] < e) ++at;
    start_[static_cast<std::size_t>(e)] = at;
  }
  start_[kGroups] = n;
}

NoteList::Pass NoteList::advance(uint32_t elapsedMs) {
  const int lowest = lowestGroup();
  if (!dirty_ && lowest != lowest_) wakeAll(kNone);
  if (dirty_) {
    lowest_ = lowest;
    rebuild();
  }
  const std::size_t n = notes_.size();
  if (n == head_) return {};
  const double travel = noteTravel(elapsedMs);

  moved_.clear();
  for (std::size_t at = head_; at < live_; ++at) moved_.push_back(at);
  for (int e = lowest_; e < kGroups; ++e) {
    const std::size_t begin = start_[static_cast<std::size_t>(e)];
    const std::size_t end = start_[static_cast<std::size_t>(e) + 1];
    if (begin >= end) continue;
    const double inUnits = std::ldexp(travel, kMantissaBits - e);
    const double whole = std::floor(inUnits);
    const double fraction = inUnits - whole;
    // A tie rounds by the parity of each position, and a travel as large as
    // the group's span takes every note out of it: all move one by one.
    const bool eachByItself = travel >= power(e) || fraction == 0.5;
    std::size_t at = begin;
    for (; at < end; ++at) {
      if (!eachByItself && !(travel > -power(e) - positionOf(at))) break;
      wake(at);
      moved_.push_back(at);
    }
    if (at < end)
      units_[static_cast<std::size_t>(e)] += static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  }

  result_.clear();
  for (std::size_t at : moved_) result_.push_back(static_cast<int8_t>(notes_[at]->update(elapsedMs)));
  for (std::size_t at : moved_)
    if (at >= live_) file(at);
  regroup(live_);

  // As the walk from the last note finds them: the highest note past the
  // bottom, and above it the lowest still above the playfield. Every note
  // not moved by itself is grouped, so above the playfield.
  std::size_t passed = kNone;
  std::size_t k = moved_.size();
  while (k > 0 && passed == kNone)
    if (result_[--k] == 1) passed = moved_[k];
  const std::size_t after = passed == kNone ? head_ : passed + 1;
  std::size_t first = kNone;
  if (std::max(live_, after) < n) first = std::max(live_, after);
  for (std::size_t i = 0; i < moved_.size(); ++i) {
    if (moved_[i] < after || result_[i] != -1) continue;
    first = std::min(first, moved_[i]);
    break;
  }
  if (first == kNone) first = n - 1;  // the last note, as when none is above the playfield
  Pass pass;
  pass.passed = passed == kNone ? -1 : static_cast<std::ptrdiff_t>(passed - head_);
  pass.firstToDraw = static_cast<std::ptrdiff_t>(first) - static_cast<std::ptrdiff_t>(after);
  return pass;
}
