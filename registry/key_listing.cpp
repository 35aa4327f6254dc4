#include "registry/key_listing.h"

#include <memory>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "common/folders.h"
#include "registry/export_parser.h"

namespace zelmora {
namespace {

constexpr long kErrorTimeout = 1460;

std::string ReadWholeFile(Platform& platform, const std::string& path) {
  uint32_t error = 0;
  std::unique_ptr<File> file =
      platform.files().OpenFile(path, FileAccess::kRead, FileShare::kRead,
                                FileCreation::kOpenExisting, &error);
  if (!file) throw Failure(error, "could not open the registry export");
  std::string bytes;
  char chunk[64 * 1024];
  size_t got = 0;
  do {
    error = file->ReadAt(bytes.size(), chunk, sizeof chunk, &got);
    if (error) throw Failure(error, "could not read the registry export");
    bytes.append(chunk, got);
  } while (got > 0);
  return bytes;
}

// Has the Registry Editor export `key_path` to `export_path` and returns
// the export's text, or "" when the editor wrote nothing.
std::string ExportKey(Platform& platform, const std::string& key_path,
                      const std::string& export_path) {
  const std::string key = ExportedKeyName(key_path);
  // A quotation mark would end the quoted key name early and hand the rest
  // of the text to the editor as further arguments.
  if (key.find('"') != std::string::npos) {
    throw Failure(kKeyPathInvalid,
                  "a key path with a double quotation mark cannot be exported");
  }
  // A stale export would be read as this key's.
  const uint32_t removed = platform.files().DeleteFile(export_path);
  if (removed != 0 && removed != kErrorFileNotFound &&
      removed != kErrorPathNotFound) {
    throw Failure(removed, "could not remove an earlier registry export");
  }
  uint32_t error = 0;
  // Some editors write their complaints (a key that does not exist) to the
  // console they are given; a caller's output is to hold names only.
  std::unique_ptr<Process> editor = platform.processes().StartProcess(
      "regedit.exe /e \"" + export_path + "\" \"" + key + "\"",
      WindowMode::kMinimizedFocus, ProcessOutput::kDiscarded, &error);
  if (!editor) throw Failure(error, "could not start the Registry Editor");
  // The file is complete only once the editor has closed it, that is when
  // it has ended; a length seen earlier may be a part.
  if (!editor->WaitEnded(kExportBoundMilliseconds)) {
    // A stuck editor would hold the export file and outlive the caller.
    editor->Terminate();
    throw Failure(kErrorTimeout,
                  "the Registry Editor did not finish the export in time");
  }
  uint64_t length = 0;
  error = platform.files().FileLength(export_path, &length);
  if (error == kErrorFileNotFound || (error == 0 && length == 0)) return "";
  if (error) throw Failure(error, "could not find the registry export");
  return DecodeExport(ReadWholeFile(platform, export_path),
                      [&](const std::string& ansi) {
                        return platform.locale().FromAnsi(ansi);
                      });
}

template <typename Parse>
std::string ListNames(Platform& platform, const std::string& key_path,
                      Absorbing& absorbing, Parse parse) {
  std::string export_path;
  absorbing.Attempt([&] { export_path = GetTmpDir(platform) + "reg.tmp"; });
  std::string text;
  absorbing.Attempt([&] { text = ExportKey(platform, key_path, export_path); });
  std::string result;
  absorbing.Attempt([&] {
    for (const std::string& name : parse(text, key_path)) {
      result += name;
      result += '\0';
    }
  });
  platform.desktop().ProcessPendingEvents();
  absorbing.Attempt([&] {
    const uint32_t error = platform.files().DeleteFile(export_path);
    if (error != 0 && error != kErrorFileNotFound &&
        error != kErrorPathNotFound) {
      throw Failure(error, "could not remove the registry export");
    }
  });
  return result;
}

}  // namespace

std::string ListRegValues(Platform& platform, const std::string& key_path,
                          Absorbing& absorbing) {
  return ListNames(platform, key_path, absorbing, ExportValueNames);
}

std::string ListRegValues(Platform& platform, const std::string& key_path) {
  Absorbing absorbing;
  return ListRegValues(platform, key_path, absorbing);
}

std::string ListRegKeys(Platform& platform, const std::string& key_path,
                        Absorbing& absorbing) {
  return ListNames(platform, key_path, absorbing, ExportChildKeys);
}

std::string ListRegKeys(Platform& platform, const std::string& key_path) {
  Absorbing absorbing;
  return ListRegKeys(platform, key_path, absorbing);
}

}  // namespace zelmora
