#include "concealed/without_secrets.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "concealed/concealed_values.h"
#include "platform/fake_platform.h"

namespace zelmora {
namespace {

TEST(WithoutSecrets, TakesOutTheSitesValuesInAnyCase) {
  FakePlatform fake;
  const std::string secrets[] = {WorkgroupName(fake), DbUser(fake),
                                 DbPassword(fake)};
  for (const std::string& secret : secrets) {
    for (const std::string& spelt : {secret, AsciiUpper(secret)}) {
      SCOPED_TRACE(spelt);
      const std::string text =
          WithoutSecrets(fake, "cannot open C:\\WINDOWS\\" + spelt + " now");
      EXPECT_EQ(text, "cannot open C:\\WINDOWS\\*** now");
    }
  }
}

}  // namespace
}  // namespace zelmora
