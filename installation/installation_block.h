// The installation block: a site's data inside a program (the launcher or
// the tool), in one marked, checked block of fixed size that
// `zelmora-admin configure` replaces in a copy of the program, and that
// cmake/installation_block.cmake writes when a build carries its settings.
//
// Layout (text, 4096 bytes): the marker and a line break; the line
// "ZELMORA_BLOCK_VERSION=1"; one line NAME=VALUE per setting, named and
// ordered as below, the site's values only when ZELMORA_INSTALLATION=ON;
// spaces up to byte 4032; the SHA-256 of bytes 0-4031 in 64 lower-case
// hexadecimal digits. Values keep the rules of installation_rules.h and are
// written one way only, so a block reads only as it was written.
//
// A site that gives its master path is written as version 2: the same
// lines, then ZELMORA_MASTER_PATH and ZELMORA_BRANCH (UTF-8, the branch may
// be empty). Every other block stays version 1, byte for byte as before, so
// that launchers of the previous release read what this tool writes for
// them and this one reads theirs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelmora {

// The four constants the requester and the launcher share (the exclusive-
// open request code).
struct RequestRule {
  long addend = 0;        // added to the day and to the month
  int prefix_length = 1;  // leading characters read as hexadecimal, 1..8
  std::string fraction;   // exact decimal text such as "0.625", not zero
  int width = 0;          // minimum digits of the code, 0..16
};

// What a site configures: the key and filler of its masked values, the
// masked workgroup file name, user and password, the further masked and
// shifted values, and bytes 24-99 of its workgroup file.
struct SiteValues {
  std::string key;  // 4 decimal digits
  int filler = 0;
  std::string masked_workgroup;  // upper-case hexadecimal, as masked
  std::string masked_user;
  std::string masked_password;
  std::string masked_extra;  // may be empty
  std::string shifted_extra1;
  std::string shifted_extra2;
  std::string header_tail;  // 152 upper-case hexadecimal digits
  // The value "pat" holds and the branch ("BRN"), which a start writes for
  // a user who has no "pat"; "" when the site gave none.
  std::string master_path;
  std::string branch;
};

struct InstallationBlock {
  // Kept by every program, configured or not: the request constants belong
  // to the release (another component derives its codes with them), and so
  // does the multiple of the shifted values.
  RequestRule request;
  int shift_multiple = 0;
  bool configured = false;  // `site` holds a site's values
  SiteValues site;
};

constexpr size_t kInstallationBlockSize = 4096;
// The check's 64 digits fill the block's end.
constexpr size_t kBlockCheckOffset = kInstallationBlockSize - 64;

enum class BlockState { kConfigured, kUnconfigured, kDamaged };

struct BlockReading {
  BlockState state = BlockState::kDamaged;
  InstallationBlock block;  // when not damaged
  std::string problem;      // when damaged: why, never a value
};

// Offsets of every block marker in a program's bytes.
std::vector<size_t> FindInstallationBlocks(std::string_view program);

// True when the program whose block lies at `block_offset` reads the
// master path (a launcher of the release before does not: to it, a version
// 2 block is damaged).
bool ProgramReadsMasterPath(std::string_view program, size_t block_offset);

// The block's 4096 bytes. Raises Failure, naming the setting, when a value
// breaks its rule or the values do not fit.
std::string WriteInstallationBlock(const InstallationBlock& block);

// Reads the block that begins at the start of `bytes` (the rest of a
// program may follow). Damaged: cut short, another marker or format
// version, a check that does not match (damaged or half written), a value
// that breaks its rule, or anything written another way.
BlockReading ReadInstallationBlock(std::string_view bytes);

}  // namespace zelmora
