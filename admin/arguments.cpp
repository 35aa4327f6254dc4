#include "admin/arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace zelmora::admin {

ParsedArguments ParseArguments(const std::vector<std::string>& words,
                               const std::vector<std::string>& valued) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      parsed.positional.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (std::find(valued.begin(), valued.end(), word) == valued.end()) {
      parsed.error = "unknown option " + word;
      return parsed;
    } else if (i + 1 >= words.size()) {
      parsed.error = "option " + word + " needs a value";
      return parsed;
    } else {
      parsed.options[word] = words[++i];
    }
  }
  return parsed;
}

bool TakeFlag(std::vector<std::string>* words, const std::string& flag) {
  bool found = false;
  for (auto it = words->begin(); it != words->end() && *it != "--";) {
    if (*it == flag) {
      it = words->erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

bool ParseWholeNumber(const std::string& text, long* value) {
  if (text.empty()) return false;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  errno = 0;
  *value = std::strtol(text.c_str(), nullptr, 10);
  return errno == 0;
}

bool ReadWaitOption(const ParsedArguments& parsed, uint32_t* wait_ms,
                    std::string* error) {
  constexpr long kMostSeconds = 3600;
  const auto wait = parsed.options.find("--wait");
  if (wait == parsed.options.end()) return true;
  long seconds = 0;
  if (!ParseWholeNumber(wait->second, &seconds) || seconds < 0 ||
      seconds > kMostSeconds) {
    *error = "--wait takes whole seconds, 0 to " + std::to_string(kMostSeconds);
    return false;
  }
  *wait_ms = static_cast<uint32_t>(seconds) * 1000;
  return true;
}

}  // namespace zelmora::admin
