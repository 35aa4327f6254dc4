// Text from others' files (start records, file names in the starts
// folder) on the administrator's terminal and in --json: nothing in it may
// move the cursor, change colours, hide or reorder what follows, or make
// the JSON invalid.
#pragma once

#include <cstdint>
#include <string>

#include "common/text.h"

namespace zelmora::admin {

// Control characters (C0, DEL, C1) and the characters that change the
// direction or break lines invisibly (bidirectional marks, embeddings,
// overrides and isolates, line and paragraph separators).
bool HiddenEffect(uint32_t code_point);

// Calls `character(code_point, bytes)` for each UTF-8 character of `text`
// and `byte(value)` for each byte that starts none.
template <typename Character, typename Byte>
void ForEachCharacter(const std::string& text, Character&& character,
                      Byte&& byte);

// `text` for a terminal: characters with a hidden effect as "\uXXXX", bytes
// that are not UTF-8 as "\xNN"; the rest as it is.
std::string ShownText(const std::string& text);

// The code point of the UTF-8 character of `length` bytes at `at`.
uint32_t CodePointAt(const std::string& text, size_t at, size_t length);

template <typename Character, typename Byte>
void ForEachCharacter(const std::string& text, Character&& character,
                      Byte&& byte) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8CharLength(text, i);
    if (length == 0) {
      byte(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    character(CodePointAt(text, i, length), text.substr(i, length));
    i += length;
  }
}

}  // namespace zelmora::admin
