// The note list's frame pass against the plain walk that updates every note
// each frame: on charts in order and out of it, dense and sparse, with ticks
// near the 32-bit limits, and frames of every length (those whose travel
// falls on a rounding tie included), every note ends exactly where the walk
// puts it, and the same notes pass and are drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "plain_walk.h"
#include "play_fixture.h"

namespace {

using play::PlayFixture;
using play::Walk;
using play::walkEveryNote;

struct Chart {
  const char* what;
  std::vector<int32_t> ticks;
};

std::vector<int32_t> evenly(int count, int32_t first, int32_t step) {
  std::vector<int32_t> ticks;
  for (int i = 0; i < count; ++i) ticks.push_back(int32_t(int64_t{first} + int64_t{step} * i));
  return ticks;
}

std::vector<Chart> charts() {
  std::mt19937 random(7);
  std::vector<int32_t> jittered, backwards, farAway = evenly(300, 2'147'000'000, 1000);
  int32_t tick = 0;
  for (int i = 0; i < 3000; ++i) jittered.push_back(tick += int32_t(random() % 700));
  tick = 5000;
  for (int i = 0; i < 1500; ++i) backwards.push_back(tick += int32_t(random() % 900) - 300);
  farAway.insert(farAway.begin(), {-2'147'483'000, -5000, 0, 100});
  return {
      {"one note every 200 ms", evenly(2000, 0, 200)},
      {"a note every millisecond", evenly(4000, 1, 1)},
      {"three hundred notes of one tick", std::vector<int32_t>(300, 4000)},
      {"uneven gaps, some of one tick", jittered},
      {"negative relative times: out of order", backwards},
      {"ticks near both 32-bit limits", farAway},
  };
}

// Frames of a real run, empty ones, long stalls, and travels that fall on a
// rounding tie for positions of one exponent or another (17, 34, 57, 114,
// 5592 and 89097 ms).
std::vector<uint32_t> frames() {
  std::mt19937 random(11);
  std::vector<uint32_t> out;
  const uint32_t special[] = {0, 17, 34, 57, 114, 5592, 89097, 1000, 16, 0, 250'000, 33};
  for (int i = 0; i < 3000; ++i) {
    if (i % 97 == 0) out.push_back(special[size_t(i / 97) % std::size(special)]);
    out.push_back(12 + random() % 10);
  }
  out.push_back(60'000'000);
  out.push_back(4'000'000'000u);
  return out;
}

TEST(NoteList, PassEqualsTheWalkOfEveryNote) {
  const NoteKind kinds[] = {NoteKind::Left,      NoteKind::Middle,     NoteKind::Right,
                            NoteKind::LeftChord, NoteKind::RightChord, NoteKind::OuterChord};
  for (const Chart& chart : charts()) {
    for (int screen : {0, 1}) {
      SCOPED_TRACE(std::string(chart.what) + (screen ? " on 240x240" : " on 480x800"));
      PlayFixture fixture(screen ? 240 : 480, screen ? 240 : 800);
      ASSERT_TRUE(fixture.play(""));
      std::vector<std::unique_ptr<Note>> walked;
      std::vector<Note*> listed;
      for (size_t i = 0; i < chart.ticks.size(); ++i) {
        walked.emplace_back(createNote(kinds[i % 6], chart.ticks[i]));
        listed.push_back(createNote(kinds[i % 6], chart.ticks[i]));
      }
      fixture.setNotes(listed);
      NoteList& list = fixture.game().notes;

      size_t frame = 0;
      for (uint32_t elapsed : frames()) {
        Walk walk = walkEveryNote(walked, elapsed);
        NoteList::Pass pass = list.advance(elapsed);
        ASSERT_EQ(pass.passed, walk.passed) << "frame " << frame << " of " << elapsed << " ms";
        ASSERT_EQ(pass.firstToDraw, walk.firstToDraw) << "frame " << frame;
        for (std::ptrdiff_t k = 0; k <= pass.passed; ++k) delete list[size_t(k)];
        if (pass.passed >= 0) list.dropFront(size_t(pass.passed) + 1);
        list.settle();
        ASSERT_EQ(list.size(), walked.size()) << "frame " << frame;
        for (size_t i = 0; i < walked.size(); ++i) {
          // Bit for bit: the pass must round as each update does.
          ASSERT_EQ(list[i]->y, walked[i]->y) << "frame " << frame << " note " << i;
          ASSERT_EQ(list[i]->x, walked[i]->x) << "frame " << frame << " note " << i;
          if (auto* outer = dynamic_cast<OuterChordNote*>(list[i])) {
            ASSERT_EQ(outer->rightX, static_cast<OuterChordNote*>(walked[i].get())->rightX);
          }
        }
        ++frame;
      }
    }
  }
}

TEST(NoteList, ChangesOfTheListKeepEveryNoteInPlace) {
  PlayFixture fixture(480, 800);
  ASSERT_TRUE(fixture.play(""));
  std::vector<std::unique_ptr<Note>> walked;
  std::vector<Note*> listed;
  for (int32_t tick : evenly(500, 3000, 400)) {
    walked.emplace_back(createNote(NoteKind::Left, tick));
    listed.push_back(createNote(NoteKind::Left, tick));
  }
  fixture.setNotes(listed);
  NoteList& list = fixture.game().notes;
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      Walk walk = walkEveryNote(walked, 16);
      NoteList::Pass pass = list.advance(16);
      for (std::ptrdiff_t k = 0; k <= pass.passed; ++k) delete list[size_t(k)];
      if (pass.passed >= 0) list.dropFront(size_t(pass.passed) + 1);
      ASSERT_EQ(pass.passed, walk.passed);
    }
  };
  auto same = [&] {
    list.settle();
    ASSERT_EQ(list.size(), walked.size());
    for (size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(list[i]->y, walked[i]->y) << i;
  };
  frames(200);
  // A hit near the front, a note taken from the far end, a note appended.
  delete list[1];
  list.erase(list.begin() + 1);
  walked.erase(walked.begin() + 1);
  frames(50);
  same();
  delete list[list.size() - 3];
  list.erase(list.end() - 3);
  walked.erase(walked.end() - 3);
  frames(50);
  same();
  list.push_back(createNote(NoteKind::Right, 400'000));
  walked.emplace_back(createNote(NoteKind::Right, 400'000));
  frames(300);
  same();
}

}  // namespace
