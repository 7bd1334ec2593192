// Which rows of the device screen changed since they were last shown: the
// window converts and sends only those. A new record has every row changed.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace device {

class ChangedRows {
 public:
  ChangedRows() = default;
  explicit ChangedRows(int rows) { resize(rows); }

  // `rows` rows, every one changed.
  void resize(int rows) {
    rows_ = std::max(rows, 0);
    words_.assign(static_cast<size_t>((rows_ + kBits - 1) / kBits), 0);
    marked_ = 0;
    markAll();
  }
  int size() const { return rows_; }

  void markAll() {
    if (all()) return;
    std::fill(words_.begin(), words_.end(), ~uint64_t{0});
    if (rows_ % kBits != 0) words_.back() = (uint64_t{1} << (rows_ % kBits)) - 1;
    marked_ = rows_;
  }
  // Rows [top, bottom), clamped to the record. Called for every write to a
  // surface, so a range is marked a word of rows at a time.
  void mark(int top, int bottom) {
    top = std::max(top, 0), bottom = std::min(bottom, size());
    if (top >= bottom || all()) return;
    const int first = top / kBits, last = (bottom - 1) / kBits;
    for (int w = first; w <= last; ++w) {
      const int from = w == first ? top % kBits : 0;
      const int to = w == last ? (bottom - 1) % kBits + 1 : kBits;
      const uint64_t bits = (~uint64_t{0} >> (kBits - (to - from))) << from;
      uint64_t& word = words_[static_cast<size_t>(w)];
      marked_ += rowsIn(bits & ~word);
      word |= bits;
    }
  }
  void mark(int row) { mark(row, row + 1); }
  // Every row of `other` that changed changes here; a record of another
  // height (the screen of another session) changes every row.
  void add(const ChangedRows& other) {
    if (other.size() != size()) return markAll();
    if (other.all()) return markAll();
    if (!other.any() || all()) return;
    for (size_t w = 0; w < words_.size(); ++w) {
      marked_ += rowsIn(other.words_[w] & ~words_[w]);
      words_[w] |= other.words_[w];
    }
  }
  void clear() {
    if (!any()) return;
    std::fill(words_.begin(), words_.end(), uint64_t{0});
    marked_ = 0;
  }

  // A row outside the record counts as changed.
  bool changed(int row) const {
    if (row < 0 || row >= size()) return true;
    return (words_[static_cast<size_t>(row / kBits)] >> (row % kBits) & 1) != 0;
  }
  // The first row from `row` on that changed, or that did not; size() when
  // there is none.
  int nextChanged(int row) const { return next(row, 0); }
  int nextUnchanged(int row) const { return next(row, ~uint64_t{0}); }
  bool any() const { return marked_ > 0; }
  bool all() const { return marked_ == size(); }

 private:
  static constexpr int kBits = 64;

  // The bits set, counted in place: the build targets CPUs without a
  // population count instruction, and std::popcount would be a call.
  static int rowsIn(uint64_t v) {
    v -= v >> 1 & 0x5555555555555555;
    v = (v & 0x3333333333333333) + (v >> 2 & 0x3333333333333333);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>(v * 0x0101010101010101 >> 56);
  }

  // The first row from `row` on whose bit differs from those of `flip`.
  int next(int row, uint64_t flip) const {
    row = std::max(row, 0);
    if (row >= size()) return size();
    auto w = static_cast<size_t>(row / kBits);
    uint64_t bits = (words_[w] ^ flip) >> (row % kBits) << (row % kBits);
    while (bits == 0) {
      if (++w == words_.size()) return size();
      bits = words_[w] ^ flip;
    }
    return std::min(static_cast<int>(w) * kBits + std::countr_zero(bits), size());
  }

  std::vector<uint64_t> words_;  // row y is bit y % 64 of word y / 64
  int rows_ = 0;
  int marked_ = 0;
};

}  // namespace device
