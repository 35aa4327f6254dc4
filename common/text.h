// Text conversions that do not depend on the system: UTF-8 (the program's
// inner form), UTF-16 and the Arabic code page 1256, plus small text helpers.
#pragma once

#include <string>

namespace zelmora {

// Code page 1256 <-> UTF-8. Bytes without a character in code page 1256
// become U+FFFD; characters that code page 1256 lacks become '?' and clear
// `*exact` when it is given.
std::string Cp1256ToUtf8(const std::string& bytes);
std::string Utf8ToCp1256(const std::string& text, bool* exact = nullptr);

// UTF-16 (host order code units) <-> UTF-8. Malformed input becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

// The length in bytes of the well-formed UTF-8 character at `at`, or 0 when
// the bytes there are not one (overlong, a surrogate, past U+10FFFF, cut).
size_t Utf8CharLength(const std::string& text, size_t at);
// True when all of `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);
// The longest beginning of `text` of at most `max_bytes` that does not cut a
// character in two.
std::string Utf8Prefix(const std::string& text, size_t max_bytes);

// Removes leading and trailing spaces (only the space character, 32).
std::string TrimSpaces(const std::string& text);
// ASCII upper case; other bytes unchanged.
std::string AsciiUpper(const std::string& text);

// The `count` decimal digits at `at` of `text` as a number, for texts of
// fixed width such as "2026-12-13"; false when the text ends before or a
// byte is no digit.
bool ParseDigits(const std::string& text, size_t at, size_t count, int* value);

}  // namespace zelmora
