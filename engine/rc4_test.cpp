#include "engine/rc4.h"

#include <gtest/gtest.h>

#include <string>

namespace zelmora::engine {
namespace {

TEST(Rc4Test, MatchesPublishedVectors) {
  struct Case {
    std::string key, plain, cipher_hex;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
  };
  for (const Case& c : cases) {
    std::string data = c.plain;
    Rc4(reinterpret_cast<const uint8_t*>(c.key.data()), c.key.size(),
        reinterpret_cast<uint8_t*>(data.data()), data.size());
    std::string hex;
    for (unsigned char byte : data) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(hex, c.cipher_hex) << c.key;
  }
}

TEST(Rc4Test, PageKeyDependsOnPageAndUndoesItself) {
  std::string page(64, 'x');
  std::string other = page;
  ApplyPageKey(0x12345678, 7, reinterpret_cast<uint8_t*>(page.data()),
               page.size());
  ApplyPageKey(0x12345678, 8, reinterpret_cast<uint8_t*>(other.data()),
               other.size());
  EXPECT_NE(page, other);
  ApplyPageKey(0x12345678, 7, reinterpret_cast<uint8_t*>(page.data()),
               page.size());
  EXPECT_EQ(page, std::string(64, 'x'));
}

}  // namespace
}  // namespace zelmora::engine
