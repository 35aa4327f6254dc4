#include "common/secret_text.h"

#include <gtest/gtest.h>

namespace zelmora {
namespace {

TEST(SecretText, FoundAndTakenOutWhateverTheCase) {
  const std::vector<std::string> secrets = {"Secret-WG.mdw", "", "ahmad",
                                            "كلمة"};
  const struct {
    const char* text;
    const char* without;
  } cases[] = {
      {"no secret here", "no secret here"},
      {"C:\\WINDOWS\\SECRET-WG.MDW is locked", "C:\\WINDOWS\\*** is locked"},
      {"c:\\windows\\secret-wg.mdw", "c:\\windows\\***"},
      {"AHMAD, Ahmad and ahmad", "***, *** and ***"},
      {"user=كلمة", "user=***"},
      {"ahmaahmad", "ahma***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithoutSecrets(c.text, secrets), c.without);
    EXPECT_EQ(HoldsSecret(c.text, secrets), std::string(c.text) != c.without);
    EXPECT_FALSE(HoldsSecret(WithoutSecrets(c.text, secrets), secrets));
  }
}

}  // namespace
}  // namespace zelmora
