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
    std::fill(flags_.begin(), flags_.end(), uint8_t{1});
    marked_ = size();
  }
  // Rows [top, bottom), clamped to the record.
  void mark(int top, int bottom) {
    top = std::max(top, 0), bottom = std::min(bottom, size());
    for (int y = top; y < bottom; ++y) mark(y);
  }
  void mark(int row) {
    uint8_t& flag = flags_[static_cast<size_t>(row)];
    marked_ += flag ? 0 : 1;
    flag = 1;
  }
  // Every row of `other` that changed changes here; a record of another
  // height (the screen of another session) changes every row.
  void add(const ChangedRows& other) {
    if (other.size() != size()) return markAll();
    if (other.all()) return markAll();
    for (int y = 0; y < size() && other.any(); ++y)
      if (other.changed(y)) mark(y);
  }
  void clear() {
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
