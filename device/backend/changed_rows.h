// Which rows of the device screen changed since they were last shown: the
// window converts and sends only those. A new record has every row changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace device {

class ChangedRows {
 public:
  ChangedRows() = default;
  explicit ChangedRows(int rows) { resize(rows); }

  // `rows` rows, every one changed.
  void resize(int rows) {
    flags_.assign(static_cast<size_t>(std::max(rows, 0)), 1);
    marked_ = static_cast<int>(flags_.size());
  }
  int size() const { return static_cast<int>(flags_.size()); }

  void markAll() {
    if (all()) return;
    std::fill(flags_.begin(), flags_.end(), uint8_t{1});
    marked_ = size();
  }
  // Rows [top, bottom), clamped to the record. Called for every write to a
  // surface, often with every row already marked; otherwise the range is
  // counted and filled without a branch per row.
  void mark(int top, int bottom) {
    top = std::max(top, 0), bottom = std::min(bottom, size());
    if (top >= bottom || all()) return;
    uint8_t* first = flags_.data() + top;
    uint8_t* last = flags_.data() + bottom;
    marked_ += static_cast<int>(std::count(first, last, uint8_t{0}));
    std::fill(first, last, uint8_t{1});
  }
  void mark(int row) { mark(row, row + 1); }
  // Every row of `other` that changed changes here; a record of another
  // height (the screen of another session) changes every row.
  void add(const ChangedRows& other) {
    if (other.size() != size()) return markAll();
    if (other.all()) return markAll();
    if (!other.any() || all()) return;
    // Locals, as a byte store could otherwise alias the vectors' own pointers.
    uint8_t* to = flags_.data();
    const uint8_t* from = other.flags_.data();
    const size_t n = flags_.size();
    int added = 0;
    for (size_t y = 0; y < n; ++y) {
      added += (to[y] ^ 1) & from[y];
      to[y] |= from[y];
    }
    marked_ += added;
  }
  void clear() {
    if (!any()) return;
    std::fill(flags_.begin(), flags_.end(), uint8_t{0});
    marked_ = 0;
  }

  // A row outside the record counts as changed.
  bool changed(int row) const { return row < 0 || row >= size() || flags_[static_cast<size_t>(row)] != 0; }
  bool any() const { return marked_ > 0; }
  bool all() const { return marked_ == size(); }

 private:
  std::vector<uint8_t> flags_;
  int marked_ = 0;
};

}  // namespace device
