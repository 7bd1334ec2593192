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
    markAll();
  }
  int size() const { return rows_; }

  void markAll() {
    std::fill(words_.begin(), words_.end(), ~uint64_t{0});
    if (rows_ % kBits != 0) words_.back() = (uint64_t{1} << (rows_ % kBits)) - 1;
  }
  // Rows [top, bottom) as the words and masks that mark them in a record of
  // `rows` rows. A write to a surface marks several records of its height,
  // and the masks are made once for them all.
  struct Span {
    int rows = 0, top = 0, bottom = 0;
    unsigned first = 1, last = 0;  // none
    uint64_t head = 0, tail = 0;
  };
  static Span span(int rows, int top, int bottom) {
    Span s{rows, top, bottom};
    top = std::max(top, 0), bottom = std::min(bottom, rows);
    if (top >= bottom) return s;
    // Not negative once clamped, so divided as unsigned: a shift, not a division.
    const auto t = static_cast<unsigned>(top), b = static_cast<unsigned>(bottom - 1);
    s.first = t / kBits, s.last = b / kBits;
    s.head = ~uint64_t{0} << (t % kBits), s.tail = ~uint64_t{0} >> (kBits - 1 - b % kBits);
    if (s.first == s.last) s.head &= s.tail;
    return s;
  }
  // Called for every write to a surface, so a range is marked a word of rows
  // at a time. A span made for another height is clamped to this one anew.
  void mark(const Span& s) {
    if (s.rows != size()) return mark(s.top, s.bottom);
    if (s.first > s.last) return;
    words_[s.first] |= s.head;
    if (s.first == s.last) return;
    for (unsigned w = s.first + 1; w < s.last; ++w) words_[w] = ~uint64_t{0};
    words_[s.last] |= s.tail;
  }
  // Rows [top, bottom), clamped to the record.
  void mark(int top, int bottom) { mark(span(size(), top, bottom)); }
  void mark(int row) { mark(row, row + 1); }
  // Every row of `other` that changed changes here; a record of another
  // height (the screen of another session) changes every row.
  void add(const ChangedRows& other) {
    if (other.size() != size()) return markAll();
    for (size_t w = 0; w < words_.size(); ++w) words_[w] |= other.words_[w];
  }
  void clear() { std::fill(words_.begin(), words_.end(), uint64_t{0}); }

  // A row outside the record counts as changed.
  bool changed(int row) const {
    if (row < 0 || row >= size()) return true;
    return (words_[static_cast<size_t>(row / kBits)] >> (row % kBits) & 1) != 0;
  }
  // The first row from `row` on that changed, or that did not; size() when
  // there is none.
  int nextChanged(int row) const { return next(row, 0); }
  int nextUnchanged(int row) const { return next(row, ~uint64_t{0}); }
  bool any() const {
    return std::any_of(words_.begin(), words_.end(), [](uint64_t w) { return w != 0; });
  }
  bool all() const { return nextUnchanged(0) == size(); }

 private:
  static constexpr int kBits = 64;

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
};

}  // namespace device
