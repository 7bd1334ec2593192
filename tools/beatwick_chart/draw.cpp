#include "subcommands.h"
int runDraw(int, char**) {
  return 2;
}
