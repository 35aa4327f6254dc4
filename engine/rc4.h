// RC4, the stream cipher Jet uses to mask the start of the header page and,
// in databases with a key, every other page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelmora::engine {

// Applies the keystream of `key` to `data` in place (masking and unmasking
// are the same operation).
void Rc4(const uint8_t* key, size_t key_size, uint8_t* data, size_t size);

// The fixed key of the header page's masked region.
constexpr uint8_t kHeaderMaskKey[4] = {0xc7, 0xda, 0x39, 0x6b};

// Unmasks (or masks) page `page` of a database whose key is `database_key`:
// the page key is the database key combined with the page number.
void ApplyPageKey(uint32_t database_key, uint32_t page, uint8_t* data,
                  size_t size);

}  // namespace zelmora::engine
