#include "engine/rc4.h"

#include <utility>

namespace zelmora::engine {

void Rc4(const uint8_t* key, size_t key_size, uint8_t* data, size_t size) {
  uint8_t state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + state[i] + key[i % key_size]);
    std::swap(state[i], state[j]);
  }
  uint8_t a = 0;
  uint8_t b = 0;
  for (size_t n = 0; n < size; ++n) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + state[a]);
    std::swap(state[a], state[b]);
    data[n] ^= state[static_cast<uint8_t>(state[a] + state[b])];
  }
}

void ApplyPageKey(uint32_t database_key, uint32_t page, uint8_t* data,
                  size_t size) {
  const uint32_t combined = database_key ^ page;
  const uint8_t key[4] = {static_cast<uint8_t>(combined),
                          static_cast<uint8_t>(combined >> 8),
                          static_cast<uint8_t>(combined >> 16),
                          static_cast<uint8_t>(combined >> 24)};
  Rc4(key, sizeof key, data, size);
}

}  // namespace zelmora::engine
