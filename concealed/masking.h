// Masked values: texts kept as hexadecimal digit pairs, combined with a
// 4-digit key and followed by filler characters. Characters are 8-bit codes
// (the system's ANSI code page); these functions work on those bytes.
#pragma once

#include <string>

namespace zelmora {

// Returns the plain bytes of `masked`. Raises Failure when the text is not
// hexadecimal pairs or is shorter than the filler. The failure's description
// never contains the value.
std::string Unmask(const std::string& masked, const std::string& key,
                   int filler);

// The inverse of Unmask; `filler_bytes` are appended as they are.
std::string Mask(const std::string& plain, const std::string& key,
                 const std::string& filler_bytes);

// Reads the hexadecimal input backwards, lowering the k-th character taken
// by `multiple` * k (modulo 256).
std::string UnShift(const std::string& shifted_hex, int multiple);

// Upper-case hexadecimal pairs of `bytes`, and back. `Unhex` raises Failure on
// an odd length or a character that is not a hexadecimal digit.
std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

}  // namespace zelmora
