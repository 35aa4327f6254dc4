#include "common/secret_text.h"

#include "common/text.h"

namespace zelmora {

bool HoldsSecret(const std::string& text,
                 const std::vector<std::string>& secrets) {
  const std::string folded = AsciiUpper(text);
  for (const std::string& secret : secrets) {
    if (!secret.empty() &&
        folded.find(AsciiUpper(secret)) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string WithoutSecrets(std::string text,
                           const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    const std::string wanted = AsciiUpper(secret);
    // Folding keeps every byte in its place, so positions carry over.
    std::string folded = AsciiUpper(text);
    for (size_t at; (at = folded.find(wanted)) != std::string::npos;) {
      text.replace(at, secret.size(), "***");
      folded.replace(at, secret.size(), "***");
    }
  }
  return text;
}

}  // namespace zelmora
