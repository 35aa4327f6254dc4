#include "installation/active_installation.h"

#include "common/failure.h"
#include "installation/own_block.h"

namespace zelmora {
namespace {

// The runtime's "invalid procedure call or argument".
constexpr long kInvalidArgument = 5;

const BlockReading* g_in_use = nullptr;

}  // namespace

const BlockReading& OwnBlock() {
  static const BlockReading own = ReadInstallationBlock(OwnBlockBytes());
  return own;
}

const BlockReading& ActiveBlock() { return g_in_use ? *g_in_use : OwnBlock(); }

const RequestRule& ActiveRequestRule() {
  const BlockReading& reading = ActiveBlock();
  if (reading.state == BlockState::kDamaged) {
    throw Failure(kInvalidArgument, "the launcher's installation is damaged");
  }
  return reading.block.request;
}

const SiteValues& ActiveSite() {
  const BlockReading& reading = ActiveBlock();
  if (reading.state == BlockState::kDamaged) {
    throw Failure(kInvalidArgument, "the launcher's installation is damaged");
  }
  if (reading.state == BlockState::kUnconfigured) {
    throw Failure(kInvalidArgument, "the launcher is not configured yet");
  }
  return reading.block.site;
}

InstallationInUse::InstallationInUse(const BlockReading& reading)
    : reading_(reading), previous_(g_in_use) {
  g_in_use = &reading_;
}

InstallationInUse::~InstallationInUse() { g_in_use = previous_; }

}  // namespace zelmora
