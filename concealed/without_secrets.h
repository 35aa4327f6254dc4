// The installation's secrets taken out of a text that is about to leave the
// process (common/secret_text.h tells how they are matched).
#pragma once

#include <string>

#include "platform/platform.h"

namespace zelmora {

// `text` without the workgroup file's name, the user name or the password.
// A launcher whose values cannot be unmasked holds no plain secret to
// leak, and gets `text` back as it is.
std::string WithoutSecrets(Platform& platform, const std::string& text);

}  // namespace zelmora
