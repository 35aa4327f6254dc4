// configure: a site's launcher from the release's, without a build machine.
// The administrator names the site's workgroup file and user; the password
// is typed (twice, without echo) or given on standard input, never as an
// argument. Nothing is written unless all of it succeeds, and no plain
// secret reaches the output, the new program or any file beside it.
#include "admin/arguments.h"
#include "admin/command.h"
#include "admin/folder_files.h"
#include "common/failure.h"
#include "common/text.h"
#include "concealed/masking.h"
#include "concealed/site_configuration.h"
#include "installation/installation_rules.h"
#include "installation/program_file.h"
#include "launcher/workgroup_header.h"

namespace zelmora::admin {
namespace {

// Options that give a setting's value as CMake takes it.
constexpr Setting kValueOptions[] = {
    Setting::kMaskKey,       Setting::kMaskFiller,    Setting::kShiftMultiple,
    Setting::kMaskedExtra,   Setting::kShiftedExtra1, Setting::kShiftedExtra2,
    Setting::kRequestAddend, Setting::kRequestPrefix, Setting::kRequestFraction,
    Setting::kRequestWidth,  Setting::kMasterPath,    Setting::kBranch};

std::vector<std::string> ValuedOptions() {
  std::vector<std::string> options = {"--like", "--workgroup-file", "--user"};
  for (Setting setting : kValueOptions) {
    options.push_back(SettingOption(setting));
  }
  return options;
}

// Fills `choice` from the options that give values; "" or the error.
std::string TakeValues(const ParsedArguments& parsed, SiteChoice* choice) {
  const auto given = [&](Setting setting) -> const std::string* {
    auto found = parsed.options.find(SettingOption(setting));
    return found == parsed.options.end() ? nullptr : &found->second;
  };
  const std::string* filler = given(Setting::kMaskFiller);
  for (Setting setting : kValueOptions) {
    const std::string* text = given(setting);
    if (!text) continue;
    // A further masked value is masked with the key and filler given here.
    const long filler_count =
        filler && BrokenRule(Setting::kMaskFiller, *filler).empty()
            ? std::stol(*filler)
            : 0;
    const std::string rule = BrokenRule(setting, *text, filler_count);
    if (!rule.empty()) return SettingError(setting, rule);
  }
  if (given(Setting::kMaskedExtra) && (!given(Setting::kMaskKey) || !filler)) {
    return "--extra is masked already: give the --key and --filler it was "
           "masked with";
  }
  if (const std::string* text = given(Setting::kMaskKey)) choice->key = *text;
  if (filler) choice->filler = std::stoi(*filler);
  if (const std::string* text = given(Setting::kShiftMultiple)) {
    choice->shift_multiple = std::stoi(*text);
  }
  if (const std::string* text = given(Setting::kMaskedExtra)) {
    choice->masked_extra = *text;
  }
  if (const std::string* text = given(Setting::kShiftedExtra1)) {
    choice->shifted_extra1 = *text;
  }
  if (const std::string* text = given(Setting::kShiftedExtra2)) {
    choice->shifted_extra2 = *text;
  }
  if (const std::string* text = given(Setting::kRequestAddend)) {
    choice->request_addend = std::stol(*text);
  }
  if (const std::string* text = given(Setting::kRequestPrefix)) {
    choice->request_prefix = std::stoi(*text);
  }
  if (const std::string* text = given(Setting::kRequestFraction)) {
    choice->request_fraction = *text;
  }
  if (const std::string* text = given(Setting::kRequestWidth)) {
    choice->request_width = std::stoi(*text);
  }
  if (const std::string* text = given(Setting::kMasterPath)) {
    choice->master_path = *text;
  }
  if (const std::string* text = given(Setting::kBranch)) {
    choice->branch = *text;
  }
  return "";
}

// A plain text as the launcher hands it on: code page 1256.
std::string PlainText(Setting setting, const std::string& text,
                      std::string* bytes) {
  bool exact = false;
  *bytes = Utf8ToCp1256(text, &exact);
  if (!exact) {
    return SettingError(setting, "holds a character that code page 1256 lacks");
  }
  if (bytes->empty()) return SettingError(setting, "must not be empty");
  return "";
}

// The site's workgroup file: its name (masked later) and bytes 24-99. Its
// path holds that name, so no message repeats the path.
int ReadWorkgroupFile(CommandContext& context, const std::string& path,
                      SiteChoice* choice) {
  const size_t separator = path.find_last_of("\\/");
  const std::string name =
      separator == std::string::npos ? path : path.substr(separator + 1);
  std::string bytes;
  const std::string error = PlainText(Setting::kMaskedWorkgroup, name, &bytes);
  if (!error.empty()) return UsageError(context, error);
  const std::string not_a_file =
      NotReadableFileProblem(context.platform, path, "the workgroup file");
  if (!not_a_file.empty()) return Failed(context, not_a_file);
  uint32_t status = 0;
  std::unique_ptr<File> file = context.platform.files().OpenFile(
      path, FileAccess::kRead, FileShare::kReadWrite,
      FileCreation::kOpenExisting, &status);
  if (!file) {
    return Failed(context,
                  WithError("the workgroup file could not be opened", status));
  }
  std::string tail(kWorkgroupHeaderSize - kWorkgroupTailOffset, '\0');
  size_t got = 0;
  if (const uint32_t read =
          file->ReadAt(kWorkgroupTailOffset, &tail[0], tail.size(), &got)) {
    return Failed(context,
                  WithError("the workgroup file could not be read", read));
  }
  if (got < tail.size()) {
    return UsageError(context,
                      "the workgroup file is shorter than 100 bytes, so it "
                      "holds no workgroup header");
  }
  choice->workgroup_name = bytes;
  choice->header_tail = Hex(tail);
  return kExitOk;
}

// Longer than any password a site uses, and far below what a command line
// takes.
constexpr size_t kMaxPasswordBytes = 1024;

// The password: typed twice on a terminal, unseen, or one line of standard
// input when that is a file or a pipe (UTF-8, as the tool reads and prints,
// or else the system's code page).
int ReadPassword(CommandContext& context, SiteChoice* choice) {
  Platform& platform = context.platform;
  std::string text;
  if (platform.console().InputIsTerminal()) {
    std::string again;
    if (!platform.console().ReadHiddenLine("Password of the database user: ",
                                           &text) ||
        !platform.console().ReadHiddenLine("The same password again: ",
                                           &again)) {
      return UsageError(context, "no password was typed");
    }
    if (text != again) return UsageError(context, "the two passwords differ");
  } else if (!platform.console().ReadInputLine(&text)) {
    return UsageError(context,
                      "no password on standard input (one line is read)");
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
  } else if (Utf16ToUtf8(Utf8ToUtf16(text)) != text) {
    // Not UTF-8: a file Notepad saved in the system's code page.
    text = platform.locale().FromAnsi(text);
  }
  // No Windows command line carries a NUL or a CR, so Access could never
  // be given such a password.
  if (text.size() > kMaxPasswordBytes) {
    return UsageError(context, "the password is longer than " +
                                   std::to_string(kMaxPasswordBytes) +
                                   " bytes");
  }
  if (text.find_first_of(std::string("\0\r", 2)) != std::string::npos) {
    return UsageError(context, "the password holds a NUL or a CR character");
  }
  bool exact = false;
  choice->password = Utf8ToCp1256(text, &exact);
  if (!exact) {
    return UsageError(
        context, SettingError(Setting::kMaskedPassword,
                              "holds a character that code page 1256 lacks"));
  }
  return kExitOk;
}

// IN.exe may carry a site or not; --like's must.
int ReadLauncher(CommandContext& context, const std::string& path,
                 bool needs_site, ProgramFile* program) {
  const std::string not_a_file =
      NotReadableFileProblem(context.platform, path, path);
  if (!not_a_file.empty()) return Failed(context, not_a_file);
  const std::string problem = ReadProgramFile(context.platform, path, program);
  if (!problem.empty()) return Failed(context, path + " " + problem);
  if (program->reading.state == BlockState::kDamaged) {
    return Failed(context, path + ": its installation block is damaged (" +
                               program->reading.problem + ")");
  }
  if (needs_site && program->reading.state != BlockState::kConfigured) {
    return Failed(context, path +
                               " is not configured: it has no site's data "
                               "for --like to take");
  }
  return kExitOk;
}

int RunConfigure(const std::vector<std::string>& args,
                 CommandContext& context) {
  std::vector<std::string> words = args;
  const bool ask_password = TakeFlag(&words, "--ask-password");
  const ParsedArguments parsed = ParseArguments(words, ValuedOptions());
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (parsed.positional.size() != 2) {
    return UsageError(context, "expected IN.exe and OUT.exe");
  }
  const auto option = [&](const char* name) -> const std::string* {
    auto found = parsed.options.find(name);
    return found == parsed.options.end() ? nullptr : &found->second;
  };
  const std::string* like_path = option("--like");
  const std::string* workgroup_path = option("--workgroup-file");
  const std::string* user = option("--user");
  if (!like_path && (!workgroup_path || !user)) {
    return UsageError(context,
                      "configure needs --workgroup-file and --user, or --like "
                      "with a launcher configured before");
  }
  SiteChoice choice;
  std::string error = TakeValues(parsed, &choice);
  if (!error.empty()) return UsageError(context, error);
  if (user) {
    std::string bytes;
    error = PlainText(Setting::kMaskedUser, *user, &bytes);
    if (!error.empty()) return UsageError(context, error);
    choice.user = bytes;
  }

  const std::string& in_path = parsed.positional[0];
  const std::string& out_path = parsed.positional[1];
  ProgramFile in, like;
  if (int status = ReadLauncher(context, in_path, false, &in)) return status;
  if (like_path) {
    if (int status = ReadLauncher(context, *like_path, true, &like)) {
      return status;
    }
  }
  if (workgroup_path) {
    if (int status = ReadWorkgroupFile(context, *workgroup_path, &choice)) {
      return status;
    }
  }
  // Last, so that a mistake above costs no typing.
  if (!like_path || ask_password) {
    if (int status = ReadPassword(context, &choice)) return status;
  }

  InstallationBlock block;
  try {
    error = ConfigureSite(context.platform, in.reading.block,
                          like_path ? &like.reading.block : nullptr, choice,
                          &block);
  } catch (const Failure& failure) {
    return Failed(context, failure.description());
  }
  if (!error.empty()) return UsageError(context, error);
  if (!block.site.master_path.empty() &&
      !ProgramReadsMasterPath(in.bytes, in.block_offset)) {
    return Failed(context, in_path +
                               " is a launcher of an earlier release, which "
                               "reads no master path: configure this "
                               "release's zelmora.exe");
  }
  Platform& platform = context.platform;
  std::string program = in.bytes;
  program.replace(in.block_offset, kInstallationBlockSize,
                  WriteInstallationBlock(block));
  // A device, a FIFO or a link at OUT is not replaced: a file is written
  // where the administrator asked, and only there.
  const std::string not_a_file = NotAFileProblem(platform, out_path, out_path);
  if (!not_a_file.empty()) {
    return Failed(context, not_a_file + "; nothing was changed");
  }
  // OUT keeps its permissions (the executable bit on a file server), or
  // takes IN's.
  FileKind out_kind = FileKind::kFile;
  const std::string& permissions_from =
      platform.files().GetFileKind(out_path, &out_kind) == 0 ? out_path
                                                             : in_path;
  if (const uint32_t written =
          WriteWholeFile(platform, out_path, program, permissions_from)) {
    return Failed(context,
                  WithError(out_path + " could not be written", written) +
                      "; nothing was changed");
  }
  context.out << "configured " << out_path << '\n';
  return kExitOk;
}

}  // namespace

std::vector<Command> ConfigureCommands() {
  return {
      {"configure",
       "IN.exe OUT.exe (--workgroup-file PATH --user NAME | --like "
       "CONFIGURED.exe) [--master PATH [--branch TEXT]] [OPTIONS]",
       "write OUT.exe: the launcher IN.exe with a site's installation data in "
       "place of its own",
       RunConfigure, kNeedsNothing,
       "IN.exe is the release archive's zelmora.exe or a launcher configured "
       "before. --workgroup-file names the site's workgroup file: its name "
       "and its bytes 24-99 (the header every start writes back) go into "
       "OUT.exe. --user names the database user. The password is never an "
       "argument: it is typed twice without being shown, or read as one line "
       "of standard input when that is a file or a pipe. Names and the "
       "password are kept in code page 1256, masked. --key K (4 digits) and "
       "--filler F (0-64) are drawn at random when left out. "
       "--request-addend, --request-prefix, --request-fraction, "
       "--request-width and --shift-multiple keep IN.exe's values unless "
       "given; --extra HEX (masked with the --key and --filler given), "
       "--shifted-extra1 HEX and --shifted-extra2 HEX as the CMake settings "
       "take them. --like CONFIGURED.exe takes every value from a launcher "
       "configured before, for a new release: options given as well replace "
       "the matching values (--ask-password for a new password). --master PATH "
       "records the site's master path, the value \"pat\" holds (such as "
       "\\\\SERVER\\zelmora\\zelmora.mde), and --branch TEXT the branch "
       "(\"BRN\"): a start whose user has no \"pat\" writes them for that "
       "user, and `install` needs the master path. The rules "
       "are those of the CMake settings; an error names the setting, never "
       "the value. OUT.exe is written beside itself and renamed into place: "
       "on any failure nothing is written. Exit status: 0 written, 1 failed, "
       "2 wrong arguments."},
  };
}

}  // namespace zelmora::admin
