// Feeds arbitrary bytes to the installation block's reader: as they come,
// where the check almost never holds, and again padded with the check made
// to hold, so that the fuzzer reaches the reading behind it. Besides the
// sanitizers' findings, a reading that breaks its own promises stops the
// run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/sha256.h"
#include "installation/installation_block.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void Check(const std::string& bytes) {
  const zelmora::BlockReading reading = zelmora::ReadInstallationBlock(bytes);
  if (reading.state == zelmora::BlockState::kDamaged) {
    Require(!reading.problem.empty());
  } else {
    // Only what the writer writes is read, and it reads back the same.
    Require(reading.problem.empty());
    Require(reading.block.configured ==
            (reading.state == zelmora::BlockState::kConfigured));
    Require(zelmora::WriteInstallationBlock(reading.block) ==
            bytes.substr(0, zelmora::kInstallationBlockSize));
  }
  for (size_t at : zelmora::FindInstallationBlocks(bytes)) {
    Require(at < bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check(input);
  std::string body = input.substr(0, zelmora::kBlockCheckOffset);
  body.resize(zelmora::kBlockCheckOffset, ' ');
  Check(body + zelmora::Sha256Hex(body));
  return 0;
}
