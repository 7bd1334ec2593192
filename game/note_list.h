// The Game's note list, in chart order, and the frame's note pass over it.
// A chart may hold millions of notes, so the pass updates one by one only
// the notes near or on the playfield; the notes far above it are moved in
// bulk, with bit for bit the positions that one update a frame gives them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class Note;

class NoteList {
 public:
  using const_iterator = Note* const*;

  NoteList() = default;
  NoteList(const NoteList&) = delete;
  NoteList& operator=(const NoteList&) = delete;
  // Replaces the list; the notes it held are the caller's to delete first.
  NoteList& operator=(std::vector<Note*> notes);

  std::size_t size() const { return notes_.size() - head_; }
  bool empty() const { return size() == 0; }
  Note* operator[](std::size_t i) const { return notes_[head_ + i]; }
  const_iterator begin() const { return notes_.data() + head_; }
  const_iterator end() const { return notes_.data() + notes_.size(); }

  // Room for `count` notes, so that neither adding them nor a frame's pass
  // over them needs more memory; throws std::bad_alloc when there is none.
  void reserve(std::size_t count);
  void push_back(Note* note);
  // Forgets every note (the caller deletes them first).
  void clear();
  void shrink_to_fit();
  // Takes one note out of the list (the caller deletes it).
  const_iterator erase(const_iterator position);
  // Takes the first `count` notes out (the caller deletes them).
  void dropFront(std::size_t count);

  // What the frame's pass found, as the walk of every note from the last to
  // the first finds it: the highest index of a note past the bottom (-1
  // when none), and the first note to draw in the list that remains once the
  // notes up to that one are dropped.
  struct Pass {
    std::ptrdiff_t passed = -1;
    std::ptrdiff_t firstToDraw = -1;
  };
  // Moves every note by elapsedMs as its update() does.
  Pass advance(uint32_t elapsedMs);
  // Writes the true position into every note moved in bulk, for readers of y.
  void settle();
  // How many notes from the front a touch can still find in or below the hit
  // zone: every note after them is moved in bulk, far above the playfield.
  std::size_t judgeable() const;

 private:
  // Far notes are grouped by their binary exponent: within one exponent every
  // position is a multiple of the same unit, so one frame's move is the same
  // whole number of units for all of them.
  static constexpr int kGroups = 63;
  static constexpr int8_t kLive = -1;

  void reset();
  void rebuild();
  double positionOf(std::size_t at) const;
  void wake(std::size_t at);
  void wakeAll(std::size_t except);
  void file(std::size_t at);
  void regroup(std::size_t liveEnd);
  int lowestGroup() const;

  std::vector<Note*> notes_;
  // Per note: its group (kLive when updated one by one) and the group's
  // count of units when it joined; its y holds its position then.
  std::vector<int8_t> group_;
  std::vector<uint64_t> joined_;
  std::size_t head_ = 0;  // notes before it have been dropped
  bool dirty_ = true;     // the groups must be built again
  int lowest_ = 0;        // the group nearest the playfield in use
  // Within the list, the notes from live_ on are grouped, in groups of
  // rising exponent; start_[e] is the first note of group e.
  std::size_t live_ = 0;
  std::array<std::size_t, kGroups + 1> start_{};
  std::array<uint64_t, kGroups> units_{};  // each group's moves so far (wrapping)
  std::vector<std::size_t> moved_;         // notes updated one by one this frame
  std::vector<int8_t> result_;
};
