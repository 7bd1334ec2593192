// The record of changed rows against a plain model of one flag per row,
// any() and all() too, which the surfaces use to skip work. The rows are
// kept 64 to a word, so each case runs on records of one word, of exactly
// one, and of several with a part word at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "backend/changed_rows.h"

namespace {

struct Model {
  explicit Model(int n) : rows(static_cast<size_t>(n), false) {}
  std::vector<bool> rows;
  int size() const { return static_cast<int>(rows.size()); }
  void mark(int top, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, size()); ++y) rows[y] = true;
  }
  bool any() const { return std::find(rows.begin(), rows.end(), true) != rows.end(); }
  bool all() const { return std::find(rows.begin(), rows.end(), false) == rows.end(); }
  int next(int from, bool changed) const {
    for (int y = std::max(from, 0); y < size(); ++y)
      if (rows[y] == changed) return y;
    return size();
  }
};

void expectSame(const device::ChangedRows& record, const Model& model) {
  for (int y = 0; y < model.size(); ++y) ASSERT_EQ(record.changed(y), model.rows[y]) << "row " << y;
  EXPECT_EQ(record.any(), model.any());
  EXPECT_EQ(record.all(), model.all());
  for (int y = -2; y <= model.size() + 1; ++y) {
    ASSERT_EQ(record.nextChanged(y), model.next(y, true)) << "from row " << y;
    ASSERT_EQ(record.nextUnchanged(y), model.next(y, false)) << "from row " << y;
  }
}

device::ChangedRows cleared(int rows) {
  device::ChangedRows r(rows);
  r.clear();
  return r;
}

class ChangedRows : public testing::TestWithParam<int> {
 protected:
  const int n = GetParam();
};

INSTANTIATE_TEST_SUITE_P(Heights, ChangedRows, testing::Values(37, 64, 130));

TEST_P(ChangedRows, MarksClampedRanges) {
  struct Case {
    int top, bottom;
  };
  // The last row alone (found across empty words), then overlapping,
  // repeated, clamped, empty and inverted ranges, ranges across a word's
  // edge and a whole word, then the rest, which must leave every row marked
  // (all() true at last).
  const Case steps[] = {{n - 1, n}, {3, 7},   {5, 9},   {3, 7},    {-4, 2}, {n - 7, n + 62}, {8, 8},
                        {12, 10},   {60, 70}, {63, 65}, {64, 128}, {2, 3},  {9, n - 7},      {0, n}};
  // A span made for records of another height (a surface's, marked on the
  // screen's record) marks what the range marks here.
  device::ChangedRows record = cleared(n), viaTaller = cleared(n), viaShorter = cleared(n);
  Model model(n);
  expectSame(record, model);
  for (const Case& c : steps) {
    SCOPED_TRACE(testing::Message() << "mark " << c.top << ".." << c.bottom);
    record.mark(c.top, c.bottom);
    viaTaller.mark(device::ChangedRows::span(n + 64, c.top, c.bottom));
    viaShorter.mark(device::ChangedRows::span(n / 2, c.top, c.bottom));
    model.mark(c.top, c.bottom);
    expectSame(record, model);
    expectSame(viaTaller, model);
    expectSame(viaShorter, model);
  }
  record.clear();
  expectSame(record, Model(n));
  record.mark(n - 1);
  EXPECT_TRUE(record.any());
  EXPECT_FALSE(record.all());
}

TEST_P(ChangedRows, AddsAnotherRecordRowByRow) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    device::ChangedRows record = cleared(n), other = cleared(n);
    Model model(n), otherModel(n);
    for (int i = 0; i < 3; ++i) {
      const int top = static_cast<int>(random() % n), length = static_cast<int>(random() % 80);
      record.mark(top, top + length);
      model.mark(top, top + length);
      const int otherTop = static_cast<int>(random() % n);
      other.mark(otherTop, otherTop + length);
      otherModel.mark(otherTop, otherTop + length);
    }
    record.add(other);
    for (int y = 0; y < n; ++y) model.rows[y] = model.rows[y] || otherModel.rows[y];
    expectSame(record, model);
    // Adding it again, or an empty record, changes nothing.
    record.add(other);
    record.add(cleared(n));
    expectSame(record, model);
  }
}

TEST_P(ChangedRows, AddingAFullRecordOrOneOfAnotherHeightMarksEveryRow) {
  Model every(n);
  every.mark(0, n);
  for (device::ChangedRows other : {device::ChangedRows(n), cleared(n + 1), cleared(1)}) {
    device::ChangedRows record = cleared(n);
    record.mark(4, 6);
    record.add(other);
    expectSame(record, every);
  }
}

}  // namespace
