// Secrets (the workgroup file's name, the database user and password) kept
// out of every text that leaves a program: message boxes, reports, start
// records, support's output. Matched without regard to letter case, as
// Windows matches file and user names: a path the system hands back in
// capitals names the same file. The names reach Windows in code page 1256,
// whose only letters with two cases are the ASCII ones, so ASCII folding is
// the whole of it.
#pragma once

#include <string>
#include <vector>

namespace zelmora {

// True when `text` contains one of `secrets`; empty secrets are ignored.
bool HoldsSecret(const std::string& text,
                 const std::vector<std::string>& secrets);

// `text` with every occurrence of each secret replaced by "***".
std::string WithoutSecrets(std::string text,
                           const std::vector<std::string>& secrets);

}  // namespace zelmora
