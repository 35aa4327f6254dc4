// get, set, delete-value, delete-key: string values by key path, the way the
// launcher reads and writes its settings. Exit 1 carries the platform's
// status number; exit 2 a malformed key path or wrong arguments.
#include "admin/arguments.h"
#include "admin/command.h"
#include "common/failure.h"
#include "registry/key_path.h"
#include "registry/reg_strings.h"

namespace zelmora::admin {
namespace {

int PlatformFailure(CommandContext& context, const char* what, long status) {
  return Failed(context, WithError(std::string(what) + " failed",
                                   static_cast<uint32_t>(status)));
}

// Checks the command's words: `count` of them, the first a key path with a
// known root. On false, the problem is reported and `*exit_status` set.
bool ReadWords(const std::vector<std::string>& args, size_t count,
               std::vector<std::string>* words, CommandContext& context,
               int* exit_status) {
  const ParsedArguments parsed = ParseArguments(args, {});
  if (!parsed.error.empty()) {
    *exit_status = UsageError(context, parsed.error);
    return false;
  }
  if (parsed.positional.size() != count) {
    *exit_status = UsageError(context, "expected " + std::to_string(count) +
                                           " arguments (see --help)");
    return false;
  }
  try {
    if (RootKey(SplitKeyPath(parsed.positional[0]).root_name) == 0) {
      *exit_status =
          UsageError(context,
                     "the key path must begin with a root key name such as "
                     "HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
      return false;
    }
  } catch (const Failure& failure) {
    *exit_status = UsageError(
        context,
        failure.description() +
            " (expected ROOT\\key, e.g. HKEY_CURRENT_USER\\SOFTWARE\\ZAV)");
    return false;
  }
  *words = parsed.positional;
  return true;
}

int RunGet(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words;
  int status = kExitOk;
  if (!ReadWords(args, 2, &words, context, &status)) return status;
  // GetRegString cannot tell a missing value from an empty one.
  if (const long found = RegValueStatus(context.platform, words[0], words[1])) {
    return PlatformFailure(context, "reading the value", found);
  }
  context.out << GetRegString(context.platform, words[0], words[1]) << '\n';
  return kExitOk;
}

int RunSet(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words;
  int status = kExitOk;
  if (!ReadWords(args, 3, &words, context, &status)) return status;
  if (const long stored =
          SetRegString(context.platform, words[0], words[1], words[2])) {
    return PlatformFailure(context, "storing the value", stored);
  }
  return kExitOk;
}

int RunDeleteValue(const std::vector<std::string>& args,
                   CommandContext& context) {
  std::vector<std::string> words;
  int status = kExitOk;
  if (!ReadWords(args, 2, &words, context, &status)) return status;
  if (const long deleted =
          DeleteRegValue(context.platform, words[0], words[1])) {
    return PlatformFailure(context, "deleting the value", deleted);
  }
  return kExitOk;
}

int RunDeleteKey(const std::vector<std::string>& args,
                 CommandContext& context) {
  std::vector<std::string> words;
  int status = kExitOk;
  if (!ReadWords(args, 1, &words, context, &status)) return status;
  // An empty subkey would name the root itself.
  const std::string subkey = SplitKeyPath(words[0]).subkey;
  if (subkey.find_first_not_of('\\') == std::string::npos) {
    return UsageError(context, "a root key cannot be deleted");
  }
  if (const long deleted = DeleteRegKey(context.platform, words[0])) {
    return PlatformFailure(context, "deleting the key", deleted);
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> RegistryCommands() {
  return {
      {"get", "KEYPATH NAME", "print the text of a string value", RunGet,
       kWindowsOnly},
      {"set", "KEYPATH NAME TEXT",
       "store TEXT as a string value, creating the key when needed", RunSet,
       kWindowsOnly},
      {"delete-value", "KEYPATH NAME", "remove a value", RunDeleteValue,
       kWindowsOnly},
      {"delete-key", "KEYPATH",
       "remove a key that has no subkeys (its values go with it)", RunDeleteKey,
       kWindowsOnly},
  };
}

}  // namespace zelmora::admin
