// Feeds arbitrary bytes to the digest file's reader. An input whose first
// byte is odd gets a right check line after the rest, so that the lines
// behind the check are reached too. Besides the sanitizers' findings, a
// file that reads but does not read back the same from what the writer
// makes of its entries stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "digest/content_digest.h"
#include "digest/digest_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    text += "check " +
            zelmora::DigestText(zelmora::Murmur3Of(text.data(), text.size())) +
            "\r\n";
  }
  std::vector<zelmora::DigestEntry> entries;
  if (!zelmora::ParseDigestFile(text, &entries)) {
    Require(entries.empty());
    return 0;
  }
  Require(entries.size() <= zelmora::kDigestFileMaxEntries);
  std::vector<zelmora::DigestEntry> again;
  Require(zelmora::ParseDigestFile(zelmora::DigestFileText(entries), &again));
  Require(again == entries);
  return 0;
}
