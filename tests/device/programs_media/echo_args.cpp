// Writes each of its arguments, one a line with a length before it, to the
// file that ECHO_ARGS_FILE names (through a temporary file and a rename, so
// the reader never sees half of it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("ECHO_ARGS_FILE");
  if (!target) return 2;
  std::string temporary = std::string(target) + ".part";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return 3;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%zu:%s\n", std::strlen(argv[i]), argv[i]);
  std::fclose(out);
  return std::rename(temporary.c_str(), target) == 0 ? 0 : 4;
}
