// SHA-256, the digest that checks the installation block a program carries.
#pragma once

#include <string>

namespace zelmora {

// The digest of `bytes` as 64 lower-case hexadecimal digits, the form CMake's
// string(SHA256) gives, so that a block made at configure time and one
// written by the tool are checked alike.
std::string Sha256Hex(const std::string& bytes);

}  // namespace zelmora
