#include "installation/active_installation.h"

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "installation/own_block.h"

namespace zelmora {
namespace {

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
    throw Failure(kInstallationDamaged,
                  "the launcher's installation is damaged");
  }
  return reading.block.request;
}

const SiteValues& ActiveSite() {
  const BlockReading& reading = ActiveBlock();
  if (reading.state == BlockState::kDamaged) {
    throw Failure(kInstallationDamaged,
                  "the launcher's installation is damaged");
  }
  if (reading.state == BlockState::kUnconfigured) {
    throw Failure(kNotConfigured, "the launcher is not configured yet");
  }
  return reading.block.site;
}

InstallationInUse::InstallationInUse(const BlockReading& reading)
    : reading_(reading), previous_(g_in_use) {
  g_in_use = &reading_;
}

InstallationInUse::~InstallationInUse() { g_in_use = previous_; }

}  // namespace zelmora
