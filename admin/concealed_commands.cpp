// mask, unmask, unshift: how an administrator makes and checks the masked
// values of an installation. Masked forms hold code page 1256 bytes; the
// console side is UTF-8. Nothing here prints a value built into the launcher.
#include "admin/arguments.h"
#include "admin/command.h"
#include "common/failure.h"
#include "common/text.h"
#include "concealed/masking.h"

namespace zelmora::admin {
namespace {

bool IsFourDigitKey(const std::string& key) {
  if (key.size() != 4) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Reads --key and --filler and the one positional value; returns an error
// text or "".
std::string ReadKeyAndFiller(const std::vector<std::string>& args,
                             std::string* key, long* filler,
                             std::string* value) {
  const ParsedArguments parsed = ParseArguments(args, {"--key", "--filler"});
  if (!parsed.error.empty()) return parsed.error;
  if (!parsed.options.count("--key") || !parsed.options.count("--filler")) {
    return "--key and --filler are required";
  }
  if (parsed.positional.size() != 1) return "expected exactly one value";
  *key = parsed.options.at("--key");
  if (!IsFourDigitKey(*key)) return "the key must be exactly 4 decimal digits";
  if (!ParseWholeNumber(parsed.options.at("--filler"), filler) || *filler < 0) {
    return "the filler count must be a whole number >= 0";
  }
  *value = parsed.positional[0];
  return "";
}

int RunMask(const std::vector<std::string>& args, CommandContext& context) {
  std::string key, text;
  long filler = 0;
  const std::string error = ReadKeyAndFiller(args, &key, &filler, &text);
  if (!error.empty()) return UsageError(context, error);
  bool exact = false;
  const std::string bytes = Utf8ToCp1256(text, &exact);
  if (!exact) {
    return UsageError(context,
                      "the text holds a character that code page 1256 lacks");
  }
  std::string filler_bytes(static_cast<size_t>(filler), '\0');
  if (filler > 0) {
    if (const uint32_t error = context.platform.system().RandomBytes(
            &filler_bytes[0], filler_bytes.size())) {
      return Failed(context,
                    WithError("the system's random source failed", error));
    }
  }
  context.out << Mask(bytes, key, filler_bytes) << '\n';
  return kExitOk;
}

int RunUnmask(const std::vector<std::string>& args, CommandContext& context) {
  std::string key, hex;
  long filler = 0;
  const std::string error = ReadKeyAndFiller(args, &key, &filler, &hex);
  if (!error.empty()) return UsageError(context, error);
  try {
    context.out << Cp1256ToUtf8(Unmask(hex, key, static_cast<int>(filler)))
                << '\n';
  } catch (const Failure& failure) {
    return UsageError(context, failure.description());
  }
  return kExitOk;
}

int RunUnshift(const std::vector<std::string>& args, CommandContext& context) {
  const ParsedArguments parsed = ParseArguments(args, {"--multiple"});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  long multiple = 0;
  if (!parsed.options.count("--multiple") ||
      !ParseWholeNumber(parsed.options.at("--multiple"), &multiple)) {
    return UsageError(context, "--multiple must be a whole number");
  }
  if (parsed.positional.size() != 1) {
    return UsageError(context, "expected exactly one value");
  }
  try {
    context.out << Cp1256ToUtf8(UnShift(parsed.positional[0],
                                        static_cast<int>(multiple)))
                << '\n';
  } catch (const Failure& failure) {
    return UsageError(context, failure.description());
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> ConcealedCommands() {
  return {
      {"mask", "--key K --filler F TEXT",
       "print the masked form of TEXT (filler bytes chosen at random)",
       RunMask},
      {"unmask", "--key K --filler F HEX", "print the plain form of HEX",
       RunUnmask},
      {"unshift", "--multiple M HEX", "print the plain form of a shifted HEX",
       RunUnshift},
  };
}

}  // namespace zelmora::admin
