#include "concealed/without_secrets.h"

#include "common/failure.h"
#include "common/secret_text.h"
#include "concealed/concealed_values.h"

namespace zelmora {

std::string WithoutSecrets(Platform& platform, const std::string& text) {
  if (text.empty()) return text;
  try {
    return WithoutSecrets(text, {WorkgroupName(platform), DbUser(platform),
                                 DbPassword(platform)});
  } catch (const Failure&) {
    return text;
  }
}

}  // namespace zelmora
