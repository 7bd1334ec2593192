// The real sound path: a device program plays the 1-second tone on the SDL
// backend with SDL's disk audio driver, and the output file must hold the
// tone at its level and for its length.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "support/wait_for.h"

extern char** environ;

namespace {

// Runs the program with extra environment entries; its exit status, or -1
// when it had to be killed after the time-out.
int runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::vector<std::string> entries(environment);
  for (char** e = environ; *e; ++e) entries.emplace_back(*e);
  std::vector<char*> envp, argv;
  for (auto& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(arguments);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -2;
  int status = 0;
  if (!test_support::waitFor([&] { return waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::seconds(30))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

std::vector<int16_t> readSamples(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST(MediaOutput, ToneReachesTheSoundDeviceAtItsLevelAndLength) {
  test_support::TempFolder temp("beatwick-disk-audio");
  ASSERT_TRUE(temp.made());
  const std::string folder = temp.string();
  std::string output = folder + "/out.raw";
  int status = runProgram(
      {std::string(BEATWICK_BIN_DIR) + "/media_play_file", "--device-home", folder + "/home", "--mount",
       "\\Fixtures=" BEATWICK_FIXTURES "/audio", "--until", "10000", "--", "\\Fixtures\\tone_1s.aac"},
      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output});
  ASSERT_EQ(status, 0) << "the program ends at the end of the file";

  std::vector<int16_t> samples = readSamples(output);
  // Interleaved stereo: where the tone starts and stops in the file.
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > 2000) first = std::min(first, i), last = i;
  ASSERT_LT(first, last) << "the tone is in the output";
  double seconds = double(last - first) / 2 / 44100;
  EXPECT_NEAR(seconds, 1.0, 0.05);

  double sum = 0;
  size_t count = 0;
  for (size_t i = first + 8820; i + 8820 < last; ++i, ++count) sum += double(samples[i]) * samples[i];
  double rms = std::sqrt(sum / double(count));
  EXPECT_NEAR(rms, 0.5 * 32767 / std::sqrt(2.0), 600) << "the tone at half of full scale, full volume";
}

}  // namespace
