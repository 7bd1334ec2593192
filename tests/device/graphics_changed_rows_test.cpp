// The record of changed rows against a plain model of one flag per row: its
// count decides any() and all(), which the surfaces use to skip work, so a
// row counted twice or not at all shows up as a wrong answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "backend/changed_rows.h"

namespace {

constexpr int kRows = 37;  // not a multiple of any vector width

struct Model {
  std::vector<bool> rows = std::vector<bool>(kRows, false);
  void mark(int top, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, kRows); ++y) rows[y] = true;
  }
  bool any() const { return std::find(rows.begin(), rows.end(), true) != rows.end(); }
  bool all() const { return std::find(rows.begin(), rows.end(), false) == rows.end(); }
};

void expectSame(const device::ChangedRows& record, const Model& model) {
  for (int y = 0; y < kRows; ++y) ASSERT_EQ(record.changed(y), model.rows[y]) << "row " << y;
  EXPECT_EQ(record.any(), model.any());
  EXPECT_EQ(record.all(), model.all());
}

device::ChangedRows cleared(int rows = kRows) {
  device::ChangedRows r(rows);
  r.clear();
  return r;
}

TEST(ChangedRows, MarksClampedRangesAndCountsEachRowOnce) {
  struct Case {
    int top, bottom;
  };
  // Overlapping, repeated, clamped at either end, empty and inverted ranges,
  // then the rest, which must leave every row marked exactly once.
  const Case steps[] = {{3, 7},   {5, 9},   {3, 7}, {-4, 2}, {30, 99},  {8, 8},
                        {12, 10}, {36, 37}, {2, 3}, {9, 30}, {0, kRows}};
  device::ChangedRows record = cleared();
  Model model;
  expectSame(record, model);
  for (const Case& c : steps) {
    SCOPED_TRACE(testing::Message() << "mark " << c.top << ".." << c.bottom);
    record.mark(c.top, c.bottom);
    model.mark(c.top, c.bottom);
    expectSame(record, model);
  }
  record.clear();
  expectSame(record, Model{});
  record.mark(kRows - 1);
  EXPECT_TRUE(record.any());
  EXPECT_FALSE(record.all());
}

TEST(ChangedRows, AddsAnotherRecordRowByRow) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    device::ChangedRows record = cleared(), other = cleared();
    Model model, otherModel;
    for (int i = 0; i < 3; ++i) {
      const int top = static_cast<int>(random() % kRows), length = static_cast<int>(random() % 8);
      record.mark(top, top + length);
      model.mark(top, top + length);
      const int otherTop = static_cast<int>(random() % kRows);
      other.mark(otherTop, otherTop + length);
      otherModel.mark(otherTop, otherTop + length);
    }
    record.add(other);
    for (int y = 0; y < kRows; ++y) model.rows[y] = model.rows[y] || otherModel.rows[y];
    expectSame(record, model);
    // Adding it again, or an empty record, changes nothing.
    record.add(other);
    record.add(cleared());
    expectSame(record, model);
  }
}

TEST(ChangedRows, AddingAFullRecordOrOneOfAnotherHeightMarksEveryRow) {
  Model every;
  every.mark(0, kRows);
  for (device::ChangedRows other : {device::ChangedRows(kRows), cleared(kRows + 1), cleared(1)}) {
    device::ChangedRows record = cleared();
    record.mark(4, 6);
    record.add(other);
    expectSame(record, every);
  }
}

}  // namespace
