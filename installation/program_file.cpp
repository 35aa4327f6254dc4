#include "installation/program_file.h"

#include "common/failure.h"
#include "common/whole_file.h"

namespace zelmora {
namespace {

// Programs are a few megabytes; anything far larger is not one of ours.
constexpr uint64_t kMaxProgramSize = 256ull << 20;

}  // namespace

std::string ReadProgramFile(Platform& platform, const std::string& path,
                            ProgramFile* program) {
  uint32_t error = 0;
  std::unique_ptr<File> file =
      platform.files().OpenFile(path, FileAccess::kRead, FileShare::kRead,
                                FileCreation::kOpenExisting, &error);
  if (!file) {
    return WithError("cannot be opened", error);
  }
  uint64_t size = 0;
  if (const uint32_t sized = file->Size(&size)) {
    return WithError("cannot be read", sized);
  }
  if (size > kMaxProgramSize) return "is no program of Zelmora (too large)";
  program->bytes.assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (const uint32_t read =
          file->ReadAt(0, &program->bytes[0], program->bytes.size(), &got)) {
    return WithError("cannot be read", read);
  }
  program->bytes.resize(got);
  const std::vector<size_t> blocks = FindInstallationBlocks(program->bytes);
  if (blocks.empty()) {
    return "holds no installation block: it is no program of Zelmora";
  }
  if (blocks.size() > 1) {
    return "holds " + std::to_string(blocks.size()) +
           " installation blocks instead of one";
  }
  program->block_offset = blocks[0];
  program->reading = ReadInstallationBlock(
      std::string_view(program->bytes).substr(program->block_offset));
  return "";
}

std::string FileBeside(const std::string& path) { return path + ".part"; }

uint32_t WriteWholeFile(Platform& platform, const std::string& path,
                        const std::string& bytes,
                        const std::string& permissions_from) {
  return ReplaceWholeFile(platform, path, bytes,
                          FileBeside(path).substr(path.size()), true,
                          permissions_from);
}

}  // namespace zelmora
