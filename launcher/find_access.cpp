#include "launcher/find_access.h"

#include "common/registry_text.h"
#include "common/text.h"

namespace zelmora {
namespace {

const char kBidiApplication[] =
    "SOFTWARE\\Microsoft\\Office\\8.0\\Access\\BidiEx32\\Application";
const char kSharedTools[] = "Microsoft\\Shared Tools\\MSACCESS80";
const char kAppPaths[] =
    "Microsoft\\Windows\\CurrentVersion\\App Paths\\MSACCESS.EXE";

bool Blank(const std::string& text) { return TrimSpaces(text).empty(); }

// Reads "Path" from `subkey` as historically written, directly below the
// root, then below SOFTWARE\ where a standard registry keeps it. Returns the
// subkey that held a non-blank value in `*found_in`.
std::string ReadPath(Platform& platform, const std::string& subkey,
                     std::string* found_in) {
  std::string text = ReadRegText(platform, kHkeyLocalMachine, subkey, "Path");
  *found_in = subkey;
  if (Blank(text)) {
    const std::string below_software = "SOFTWARE\\" + subkey;
    std::string fallback =
        ReadRegText(platform, kHkeyLocalMachine, below_software, "Path");
    if (!Blank(fallback)) {
      text = fallback;
      *found_in = below_software;
    }
  }
  return text;
}

// The App Paths key of a real installation keeps the program's folder in
// "Path" (sometimes with a trailing ";") and the program itself in the
// default value.
bool NamesFolder(Platform& platform, const std::string& path) {
  std::string folder = TrimSpaces(path);
  while (!folder.empty() && folder.back() == ';') folder.pop_back();
  uint32_t attributes = 0;
  return !folder.empty() &&
         platform.files().GetAttributes(folder, &attributes) == 0 &&
         (attributes & kAttrDirectory) != 0;
}

}  // namespace

AccessLocation LocateAccess(Platform& platform) {
  const std::string first =
      ReadRegText(platform, kHkeyLocalMachine, kBidiApplication, "Path");
  if (!Blank(first)) return {first, kBidiApplication, "Path"};

  std::string found_in;
  const std::string second = ReadPath(platform, kSharedTools, &found_in);
  if (!Blank(second)) return {second, found_in, "Path"};

  const std::string third = ReadPath(platform, kAppPaths, &found_in);
  if (!Blank(third) && NamesFolder(platform, third)) {
    const std::string program =
        ReadRegText(platform, kHkeyLocalMachine, found_in, "");
    if (!Blank(program)) return {program, found_in, ""};
  }
  if (Blank(third)) return {third, "", ""};
  return {third, found_in, "Path"};
}

std::string FindAccess(Platform& platform) {
  return LocateAccess(platform).path;
}

}  // namespace zelmora
