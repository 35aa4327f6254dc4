#include "concealed/masking.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace zelmora {
namespace {

TEST(Unmask, WalksTheKeyBackwardsFromItsSecondToLastCharacter) {
  // Key "1234": positions 3, 2, 1, 4, 3 give '3', '2', '1', '4', '3'.
  const std::string plain = "ABCDE";
  std::string masked_bytes;
  const char key_order[] = {'3', '2', '1', '4', '3'};
  for (size_t i = 0; i < plain.size(); ++i) {
    masked_bytes += static_cast<char>(plain[i] ^ key_order[i]);
  }
  masked_bytes += "\x01\x02";  // filler
  EXPECT_EQ(Unmask(Hex(masked_bytes), "1234", 2), "ABCDE");
}

TEST(Unmask, RoundTripsWithMaskWhateverTheFiller) {
  const std::string plain = "user name\xC7\xE1";  // Arabic letters, cp1256
  for (const std::string filler : {"", "\xFF", "xyz"}) {
    EXPECT_EQ(Unmask(Mask(plain, "9071", filler), "9071",
                     static_cast<int>(filler.size())),
              plain);
  }
}

TEST(Unmask, ExactlyTheFillerGivesAnEmptyText) {
  EXPECT_EQ(Unmask("A1B2C3", "1234", 3), "");
}

TEST(Unmask, CharacterEqualToItsKeyCharacterBecomesCodeZero) {
  // The first character meets key position 3 ('3' = 0x33).
  const std::string plain = Unmask("3341", "1234", 0);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], '\0');
  EXPECT_EQ(plain[1], static_cast<char>(0x41 ^ '2'));
}

TEST(Unmask, RejectsMalformedInputWithoutEchoingIt) {
  struct Case {
    const char* masked;
    int filler;
  };
  for (const Case& c : {Case{"ABC", 0}, Case{"ZZ", 0}, Case{"ABCD", 3}}) {
    try {
      Unmask(c.masked, "1234", c.filler);
      FAIL() << "accepted " << c.masked;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kMaskedValueInvalid);
      EXPECT_EQ(failure.description().find(c.masked), std::string::npos);
    }
  }
}

TEST(UnShift, ReversesAndLowersByMultiplesWrappingBelowZero) {
  // Input bytes 0x10 0x05; taken backwards: 0x05 - 7*1 wraps to 0xFE,
  // then 0x10 - 7*2 = 0x02.
  EXPECT_EQ(UnShift("1005", 7), std::string("\xFE\x02"));
  EXPECT_EQ(UnShift("", 7), "");
}

}  // namespace
}  // namespace zelmora
