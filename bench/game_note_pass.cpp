// The playing screen's frame (note pass, flash or background, notes, HUD) on a
// headless 480 × 800 device, with charts of the same density, 300 notes and
// 10 million: a long chart must not make a frame slower, nor a touch that no
// note answers. The plain walks that update every note each frame, and that
// ask every note for a touch, are measured beside them on the long chart.
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <device/window.h>
#include <kelvara.h>

#include "game.h"
#include "notes.h"
#include "playfield_model.h"
#include "stage.h"
#include "support/game_app.h"

namespace {

constexpr int32_t kSpacingMs = 200;  // track1's density, about
constexpr uint32_t kFrameMs = 16;

LRESULT plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<Note*> chart(int64_t count) {
  const NoteKind kinds[] = {NoteKind::Left, NoteKind::Middle, NoteKind::Right, NoteKind::LeftChord};
  std::vector<Note*> notes;
  notes.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) notes.push_back(createNote(kinds[i % 4], int32_t(i * kSpacingMs)));
  return notes;
}

// A Game playing an empty track, given a chart of state.range(0) notes.
class Playing : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State& state) override {
    app = std::make_unique<test_support::AppSession>(std::filesystem::path(BEATWICK_FIXTURES) / "charts/app",
                                                     480, 800);
    std::filesystem::create_directories(app->app() / "tracks");
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = plainWindowProc;
    windowClass.lpszClassName = L"BenchPlay";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, L"BenchPlay", L"BenchPlay", WS_POPUP | WS_VISIBLE, 0, 0, 480, 800, nullptr,
                             nullptr, nullptr, nullptr);
    game = new Game(window);
    gGame = game;
    gStage->releaseMenuImages();
    gStage->loadPlayImages();
    game->loadTrack(L"track1");
    restart(state.range(0));
  }

  void TearDown(benchmark::State&) override {
    for (Note* note : game->notes) delete note;
    game->notes.clear();
    test_support::releaseKept();
    delete game;
    gGame = nullptr;
    DestroyWindow(window);
    app.reset();
  }

  // The chart from its start, with its first frame (which sorts the far
  // notes into their groups) done.
  void restart(int64_t count) {
    for (Note* note : game->notes) delete note;
    game->notes = chart(count);
    game->drawPlayfield(kFrameMs);
  }

  std::unique_ptr<test_support::AppSession> app;
  HWND window = nullptr;
  Game* game = nullptr;
};

BENCHMARK_DEFINE_F(Playing, Frame)(benchmark::State& state) {
  for (auto _ : state) {
    game->drawPlayfield(kFrameMs);
    if (game->notes.size() < 50) {  // the short chart ends: start it again
      state.PauseTiming();
      restart(state.range(0));
      state.ResumeTiming();
    }
  }
  state.counters["notes"] = double(state.range(0));
}
BENCHMARK_REGISTER_F(Playing, Frame)->Arg(300)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// What each frame cost when every note was updated.
BENCHMARK_DEFINE_F(Playing, EveryNoteUpdated)(benchmark::State& state) {
  for (auto _ : state)
    for (size_t i = game->notes.size(); i-- > 0;) benchmark::DoNotOptimize(game->notes[i]->update(kFrameMs));
}
BENCHMARK_REGISTER_F(Playing, EveryNoteUpdated)
    ->Arg(10'000'000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A touch in the right chord gap, which no note of these charts answers:
// the search finds nothing among the notes that can still be judged.
BENCHMARK_DEFINE_F(Playing, GapTouch)(benchmark::State& state) {
  const int scale = gStage->scale;
  const int x = playfield::kRightChordEdge * scale;
  const int y = (gStage->yOffset + playfield::kTouchLine) * scale;
  for (auto _ : state) game->judgeTouch(x, y);
  state.counters["notes"] = double(state.range(0));
}
BENCHMARK_REGISTER_F(Playing, GapTouch)->Arg(300)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// What such a touch cost when it asked every note.
BENCHMARK_DEFINE_F(Playing, GapTouchAskingEveryNote)(benchmark::State& state) {
  for (auto _ : state)
    for (size_t i = 0; i < game->notes.size(); ++i)
      benchmark::DoNotOptimize(game->notes[i]->touchRightChord());
}
BENCHMARK_REGISTER_F(Playing, GapTouchAskingEveryNote)
    ->Arg(10'000'000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
