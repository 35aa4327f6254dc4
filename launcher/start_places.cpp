#include "launcher/start_places.h"

#include "common/registry_text.h"
#include "registry/reg_strings.h"

namespace zelmora {

StartPlaces StartPlacesFor(const std::string& app_folder,
                           const std::string& pat) {
  StartPlaces places;
  places.app_folder = app_folder;
  places.pat = pat;
  places.net_folder = NetFolderOf(pat);
  places.copies.network = places.net_folder + kDatabaseName;
  places.copies.local = app_folder + kDatabaseName;
  return places;
}

std::string NetFolderOf(const std::string& pat) {
  const size_t last_slash = pat.find_last_of('\\');
  return last_slash == std::string::npos ? "" : pat.substr(0, last_slash + 1);
}

std::string NetFolder(Platform& platform) {
  return NetFolderOf(GetRegString(platform, kSettingsKey, "pat"));
}

}  // namespace zelmora
