// beatwick-chart: tools for chart authors, one subcommand each. Charts are
// read with the game's own reader.
#include <cstdio>
#include <cstring>

#include "check.h"
#include "subcommands.h"

namespace {

// Picks the subcommand named by the first argument and hands it the rest. main looks the name up
// in a small table of functions and returns that function's result as the exit code. Help that was
// asked for goes to standard output with code 0, while a missing or unknown command prints the
// same text to standard error with code 2.
void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: beatwick-chart COMMAND [ARGS]\n"
               "  check [--json] FILE...    report what the game refuses or reads unlike the author meant\n"
               "  info FILE [--music MUSIC] note counts, length, densest 10 s, tempo\n"
               "  make MUSIC [--out DIR] [--level easy|normal|hard] [--seed N] [--force]\n"
               "                            write DIR/track1.txt and DIR/track1.aac from a song\n"
               "  draw FILE [--music MUSIC] --out FILE.png\n"
               "                            a picture of the chart over time\n"
               "See beatwick-chart(1) and docs/charts.md.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "help") == 0) {
    usage(stdout);
    return 0;
  }
  struct Entry {
    const char* name;
    int (*run)(int, char**);
  };
  const Entry commands[] = {{"check", runCheck}, {"info", runInfo}, {"make", runMake}, {"draw", runDraw}};
  for (const Entry& entry : commands) {
    // Drops the program and command names, so a subcommand's own arguments start at index 0, where
    // parseArgs begins.
    if (std::strcmp(command, entry.name) == 0) return entry.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "beatwick-chart: unknown command %s\n", command);
  usage(stderr);
  return 2;
}
