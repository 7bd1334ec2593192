// Option parsing shared by the subcommands.
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// Sorts a subcommand's arguments into valued options, flags and plain arguments, and offers
// lookups on the result. parseArgs stops at the first problem and describes it in error, so
// callers must test that before using the rest.
ParsedArgs parseArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions) {
  ParsedArgs out;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    auto known = [&](const std::vector<std::string>& names) {
      return std::find(names.begin(), names.end(), arg) != names.end();
    };
    if (known(valueOptions)) {
      if (i + 1 >= argc) {
        out.error = arg + " needs a value";
        return out;
      }
      // The next argument is taken whatever it looks like, so "--seed -5" gets as far as
      // parseNumber and is refused there.
      out.valued.emplace_back(arg, argv[++i]);
    } else if (known(flagOptions)) {
      out.flags.push_back(arg);
    } else if (arg.size() > 1 && arg[0] == '-') {
      out.error = "unknown option " + arg;
      return out;
    } else {
      // A lone "-" also lands here.
      out.plain.push_back(argv[i]);
    }
  }
  return out;
}

const char* optionValue(const ParsedArgs& args, const std::string& name) {
  const char* value = nullptr;
  for (const auto& [option, given] : args.valued) {
    if (option == name) value = given;  // the last one given wins
  }
  return value;
}

bool hasFlag(const ParsedArgs& args, const std::string& name) {
  return std::find(args.flags.begin(), args.flags.end(), name) != args.flags.end();
}

bool parseNumber(const char* text, int64_t min, int64_t max, int64_t& value) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // errno tells of overflow, end == text of no digits, and *end of trailing text as in "12x".
  // value is untouched on failure.
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}
