// Feeds arbitrary bytes to the export parser: the first line is the key
// path, the rest the export file. Besides the sanitizers' findings, a
// listing that breaks its own promises stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "common/text.h"
#include "registry/export_parser.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckListing(const std::string& text, const std::string& key_path) {
  zelmora::ExportValueNames(text, key_path);
  const std::vector<std::string> children =
      zelmora::ExportChildKeys(text, key_path);
  Require(children.size() <= zelmora::kMaxChildKeys);
  std::unordered_set<std::string> seen;
  for (const std::string& child : children) {
    Require(!child.empty() && child.find('\\') == std::string::npos);
    Require(seen.insert(zelmora::KeyNameUpper(child)).second);
  }
  const std::string upper = zelmora::KeyNameUpper(text);
  Require(upper.size() == text.size());
  Require(zelmora::KeyNameUpper(upper) == upper);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string key_path =
      newline == std::string::npos ? "" : input.substr(0, newline);
  const std::string bytes =
      newline == std::string::npos ? input : input.substr(newline + 1);
  // As the listing sees it: decoded by its mark.
  CheckListing(zelmora::DecodeExport(bytes, zelmora::Cp1256ToUtf8),
               zelmora::Cp1256ToUtf8(key_path));
  // And undecoded, for text that is not valid UTF-8.
  CheckListing(bytes, key_path);
  return 0;
}
