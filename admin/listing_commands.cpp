// values, keys: the names under a registry key, one a line, as the Registry
// Editor's export shows them (Windows build only: it runs the editor).
#include <sstream>

#include "admin/arguments.h"
#include "admin/command.h"
#include "common/failure.h"
#include "registry/export_parser.h"
#include "registry/key_listing.h"
#include "registry/key_path.h"

namespace zelmora::admin {
namespace {

// The one key path of the command, checked; "" after reporting why not.
std::string ReadKeyPath(const std::vector<std::string>& args,
                        CommandContext& context) {
  const ParsedArguments parsed = ParseArguments(args, {});
  if (!parsed.error.empty()) {
    UsageError(context, parsed.error);
    return "";
  }
  if (parsed.positional.size() != 1) {
    UsageError(context, "expected exactly one key path");
    return "";
  }
  const std::string& key_path = parsed.positional[0];
  try {
    if (RootKey(SplitKeyPath(key_path).root_name) == 0) {
      UsageError(context, "\"" + key_path +
                              "\" does not begin with a root key name such as "
                              "HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE");
      return "";
    }
  } catch (const Failure& failure) {
    UsageError(context, failure.description() +
                            " (expected ROOT\\key, e.g. "
                            "HKEY_CURRENT_USER\\SOFTWARE\\ZAV)");
    return "";
  }
  if (key_path.find('"') != std::string::npos) {
    UsageError(context, "a key path cannot hold a double quotation mark");
    return "";
  }
  return key_path;
}

int RunListing(const std::vector<std::string>& args, CommandContext& context,
               std::string (*list)(Platform&, const std::string&, Absorbing&),
               size_t limit) {
  const std::string key_path = ReadKeyPath(args, context);
  if (key_path.empty()) return kExitUsage;
  Absorbing absorbing;
  const std::string names = list(context.platform, key_path, absorbing);
  std::istringstream each(names);
  std::string name;
  size_t count = 0;
  while (std::getline(each, name, '\0')) {
    context.out << name << '\n';
    ++count;
  }
  if (absorbing.number() != 0) {
    context.err << "zelmora-admin: could not list " << key_path << ": "
                << absorbing.description() << " (" << absorbing.number()
                << ")\n";
    return kExitFailure;
  }
  if (limit != 0 && count == limit) {
    context.err << "zelmora-admin: note: the listing stops at " << limit
                << " names\n";
  }
  return kExitOk;
}

int RunValues(const std::vector<std::string>& args, CommandContext& context) {
  return RunListing(args, context, ListRegValues, 0);
}

int RunKeys(const std::vector<std::string>& args, CommandContext& context) {
  return RunListing(args, context, ListRegKeys, kMaxChildKeys);
}

}  // namespace

std::vector<Command> ListingCommands() {
  return {
      {"values", "KEYPATH",
       "print the names of the key's values, one a line (not the default "
       "value)",
       RunValues, kWindowsOnly},
      {"keys", "KEYPATH",
       "print the names of the key's immediate child keys, one a line", RunKeys,
       kWindowsOnly},
  };
}

}  // namespace zelmora::admin
