// A small program for the shell tests: writes its arguments, one per line,
// to the file that PRINT_ARGS_OUT names, complete or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("PRINT_ARGS_OUT");
  if (out == nullptr) return 2;
  const std::string partial = std::string(out) + ".part";
  FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  if (std::fclose(file) != 0) return 1;
  return std::rename(partial.c_str(), out) == 0 ? 0 : 1;
}
