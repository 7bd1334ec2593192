// Reading the subcommands' options: flags with values and plain arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ParsedArgs {
  std::vector<const char*> plain;
  std::vector<std::pair<std::string, const char*>> valued;  // "--out" and its value
  std::vector<std::string> flags;                           // "--json"
  std::string error;                                        // what is wrong, or empty
};

// valueOptions take the argument after them; flagOptions stand alone.
ParsedArgs parseArgs(int argc, char** argv, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions);

// The value of an option, or null when it was not given.
const char* optionValue(const ParsedArgs& args, const std::string& name);
bool hasFlag(const ParsedArgs& args, const std::string& name);

// A whole decimal number within [min, max].
bool parseNumber(const char* text, int64_t min, int64_t max, int64_t& value);
