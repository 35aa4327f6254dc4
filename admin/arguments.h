// Option parsing shared by the admin tool's commands.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelmora::admin {

struct ParsedArguments {
  std::map<std::string, std::string> options;  // "--key" -> "5813"
  std::vector<std::string> positional;
  std::string error;  // set when the words do not parse
};

// `valued` lists the options that take a value; any other word starting with
// "--" is an error. "--" ends the options.
ParsedArguments ParseArguments(const std::vector<std::string>& words,
                               const std::vector<std::string>& valued);

// Removes every `flag` (an option without a value) before "--" from
// `words`; true when there was one.
bool TakeFlag(std::vector<std::string>* words, const std::string& flag);

// A whole decimal number, optionally negative; false when `text` is not one.
bool ParseWholeNumber(const std::string& text, long* value);

// The option --wait SECONDS of `parsed` (0 to 3600), in milliseconds;
// `*wait_ms` is left as it is when the option is not given. False, with
// `*error` set, when its value is not one.
bool ReadWaitOption(const ParsedArguments& parsed, uint32_t* wait_ms,
                    std::string* error);

}  // namespace zelmora::admin
