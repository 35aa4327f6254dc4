// status: what the next start of the launcher on this workstation would
// do, for support staff, changing nothing. The facts come from the
// launcher's own lookups and tests (launcher/next_start.h). The workgroup
// file's name, the user and the password are never shown.
#include "admin/arguments.h"
#include "admin/closure_text.h"
#include "admin/command.h"
#include "admin/json_writer.h"
#include "admin/launcher_choice.h"
#include "admin/next_start_summary.h"
#include "common/failure.h"
#include "common/folders.h"
#include "common/registry_text.h"
#include "common/variant_text.h"
#include "concealed/without_secrets.h"
#include "launcher/messages.h"
#include "launcher/next_start.h"
#include "launcher/update_digest.h"

namespace zelmora::admin {
namespace {

std::string Version(double number) { return DefaultNumberText(number); }

std::string AccessSource(const AccessLocation& access) {
  if (access.subkey.empty()) return "";
  return "HKEY_LOCAL_MACHINE\\" + access.subkey + ", " +
         (access.value_name.empty() ? std::string("default value")
                                    : "value \"" + access.value_name + "\"");
}

// One sentence: what the start would do.
std::string Summary(const NextStart& next) {
  using Outcome = StartOutcome;
  const std::string update =
      next.UpdateInstalls()
          ? "show the update notice, update the local copy from the network "
            "copy, then "
      : !next.update_held_back.empty()
          ? "not install the newer network copy (the digest file beside "
            "it does not let it), then "
          : "";
  switch (next.outcome) {
    case Outcome::kStarted:
    case Outcome::kUpdated:
      return update + "start Access on the local copy " + next.started_database;
    case Outcome::kRequest:
      return update + "start Access for exclusive use of " +
             (next.started_database.empty() ? std::string("(no database)")
                                            : next.started_database) +
             ", as today's request asks, and remove the request";
    case Outcome::kM1:
      return "show M1 (the workgroup file is " + next.workgroup_problem +
             "), remove any request, and end";
    case Outcome::kM2:
      return "show M2 (Access 97 is not registered), remove any request, "
             "and end";
    case Outcome::kFailed:
      return "show the failure report (the workgroup header cannot be "
             "restored: error " +
             std::to_string(next.header_error) +
             ") and end; a pending request stays";
    case Outcome::kM5:
      return std::string("show M5 (") +
             (next.versions.another_start
                  ? "another start of this workstation is checking or "
                    "replacing the local copy"
                  : "another program, a running Access, holds the local copy") +
             ") and end; a pending request stays";
    case Outcome::kM3:
      return update + "show M3 (no local copy " + next.paths.local +
             ") and end";
    case Outcome::kM4:
      return update + "show M4 (the workgroup file is gone) and end";
    case Outcome::kClosed:
      return "show the closure's message and end, changing nothing; a "
             "pending request stays";
  }
  return "";
}

// Whether a start checks the master it fetches, in words and for scripts.
std::string DigestLine(const NextStart& next) {
  using State = PublishedDigest::State;
  const PublishedDigest& digest = next.master_digest;
  switch (digest.state) {
    case State::kFound:
      return "verified: published with zelmora-admin, and an update checks "
             "its copy against the digest (zelmora-admin verify checks the "
             "master itself)";
    case State::kNoFile:
      return "not verified: no digest was published (copied by hand?); "
             "publish with zelmora-admin publish";
    case State::kNoEntry:
      return "no digest entry (" + NoEntryReason(digest) +
             "): a start does not install it; if this lasts, publish it "
             "with zelmora-admin publish";
    case State::kDamaged:
      return "the digest file reads as damaged: updates are held back until "
             "it reads whole; publish again";
    case State::kUnreadable:
      break;
  }
  if (digest.error == 0) return "unknown: the network copy cannot be read";
  return WithError("the digest file cannot be read", digest.error) +
         ": updates are held back";
}

const char* DigestStateName(const PublishedDigest& digest) {
  using State = PublishedDigest::State;
  switch (digest.state) {
    case State::kFound:
      return "published";
    case State::kNoFile:
      return "none";
    case State::kNoEntry:
      return "other-files";
    case State::kDamaged:
      return "damaged";
    case State::kUnreadable:
      break;
  }
  return digest.error == 0 ? "unknown" : "unreadable";
}

std::string CopyLine(const std::string& path, bool read,
                     const VersionRecord& record, const std::string& date) {
  std::string line = path + ": ";
  if (!read) return line + "not readable (counts as version 0)";
  line += "version " + Version(record.number);
  if (!date.empty()) line += " of " + date;
  return line;
}

// The site's master path and branch the launcher carries.
std::string SiteMasterLine(const UserSettingsPlan& plan) {
  if (plan.master_path.empty()) return "none: the launcher carries none";
  return plan.master_path + (plan.branch.empty() ? std::string(", no branch")
                                                 : ", branch " + plan.branch);
}

// The user's "pat", and what a start writes when there is none.
std::string PatLine(const NextStart& next) {
  const UserSettingsPlan& plan = next.user_settings;
  if (!next.pat.empty()) return next.pat;
  if (plan.write_pat) {
    return std::string("(none): the start writes the site's master path") +
           (plan.write_branch ? " and \"BRN\"" : "") + " for this user";
  }
  return plan.held_back.empty() ? "(none)" : "(none): " + plan.held_back;
}

std::string RequestLine(const NextStart& next) {
  if (!next.request_pending) return "none";
  if (!next.request_valid) {
    return "pending but not today's code: the start removes it";
  }
  return "pending, valid today, for " + (next.request_database.empty()
                                             ? std::string("(no \"Pat\")")
                                             : next.request_database);
}

void PrintText(CommandContext& context, Platform& platform,
               const NextStart& next) {
  std::ostream& out = context.out;
  const auto row = [&](const char* label, const std::string& text) {
    out << label;
    if (!text.empty()) {
      out << std::string(20 - std::string(label).size(), ' ') << text;
    }
    out << '\n';
  };
  row("Launcher folder:", next.app_folder);
  row("Workgroup file:",
      next.workgroup_found
          ? "found in " + next.system_folder
          : next.workgroup_problem + " (in " + next.system_folder + ")");
  if (next.workgroup_found) {
    row("Header restore:", next.header_restorable
                               ? std::string("possible")
                               : "fails with error " +
                                     std::to_string(next.header_error) + ": " +
                                     next.header_error_description);
  }
  if (next.access_registered) {
    row("Access:", next.access.path);
    row("", "from " + AccessSource(next.access));
    if (!next.access_program_exists) {
      row("", "no such program: the start would fail to start it, silently");
    }
  } else {
    row("Access:", "not registered");
  }
  row("Site's master:", SiteMasterLine(next.user_settings));
  row("\"pat\":", PatLine(next));
  row("Network copy:",
      CopyLine(next.paths.network, next.network_seen_read, next.network_seen,
               VersionDateText(platform, next.network_seen.date)));
  if (!next.network_answered) {
    row("",
        "the network folder took longer than the 5 seconds a start "
        "gives it: the start would go on without it");
  }
  row("Local copy:",
      next.versions.local_in_use
          ? next.paths.local +
                (next.versions.another_start
                     ? ": another start of this workstation is checking or "
                       "replacing it"
                     : ": held by another program (a running Access)")
          : CopyLine(next.paths.local, next.versions.local_read,
                     next.versions.local,
                     VersionDateText(platform, next.versions.local.date)));
  if (!next.versions.local_in_use && !next.local_present) {
    row("", next.versions.local_read ? "hidden or system: the start does not "
                                       "see it"
                                     : "not there");
  }
  row("Master digest:", DigestLine(next));
  row("Update due:", !next.versions.UpdateDue() ? "no"
                     : next.UpdateInstalls()
                         ? "yes"
                         : "yes, but held back: the start keeps the "
                           "local copy (see Version check)");
  if (!next.version_error.empty()) {
    row("Version check:", "last failure: " + next.version_error);
  }
  row("Request:", RequestLine(next));
  const std::string closure =
      ClosureStateText(next.closure.read, next.closure.expired);
  row("Closure:", closure.empty() ? std::string("none") : closure);
  if (next.closure.read.state == ClosureRead::State::kReadable) {
    const std::string& message = next.closure.read.closure.message;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t end = message.find("\r\n", at);
      row("", message.substr(at, end - at));
      at = end == std::string::npos ? end : end + 2;
    }
  }
  row("Next start would:", Summary(next));
  if (next.messages.empty()) {
    row("Messages:", "none");
    return;
  }
  row("Messages:", "");
  for (const ExpectedMessage& message : next.messages) {
    out << "  " << message.id << ":\n";
    std::string text = message.text;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t end = text.find("\r\n", at);
      out << "    " << text.substr(at, end - at) << '\n';
      at = end == std::string::npos ? end : end + 2;
    }
  }
}

void PrintJson(CommandContext& context, Platform& platform,
               const NextStart& next) {
  JsonWriter json(context.out);
  json.BeginObject();
  json.Text("app_folder", next.app_folder);
  json.Text("outcome", StatusOutcomeName(next.outcome));
  json.Text("summary", Summary(next));

  json.BeginObject("workgroup_file");
  json.Text("system_folder", next.system_folder);
  json.Boolean("found", next.workgroup_found);
  json.Text("problem", next.workgroup_problem);
  json.Boolean("header_restorable", next.header_restorable);
  json.Number("header_error", static_cast<double>(next.header_error));
  json.Text("header_error_description", next.header_error_description);
  json.EndObject();

  json.BeginObject("access");
  json.Boolean("registered", next.access_registered);
  json.Text("path", next.access.path);
  json.Text("registry_key", next.access.subkey.empty()
                                ? ""
                                : "HKEY_LOCAL_MACHINE\\" + next.access.subkey);
  json.Text("registry_value", next.access.value_name);
  json.Boolean("program_exists", next.access_program_exists);
  json.EndObject();

  json.Text("pat", next.pat);
  const UserSettingsPlan& plan = next.user_settings;
  json.BeginObject("site_master");
  json.Text("path", plan.master_path);
  json.Text("branch", plan.branch);
  json.Boolean("writes_pat", plan.write_pat);
  json.Boolean("writes_brn", plan.write_branch);
  json.Text("held_back", plan.held_back);
  json.EndObject();
  json.BeginObject("network_copy");
  json.Text("path", next.paths.network);
  json.Boolean("answered", next.network_answered);
  json.Boolean("readable", next.network_seen_read);
  json.Number("version", next.network_seen.number);
  json.Text("date", VersionDateText(platform, next.network_seen.date));
  json.Boolean("verified",
               next.master_digest.state == PublishedDigest::State::kFound);
  json.Text("digest", DigestStateName(next.master_digest));
  json.Text("digest_text", DigestLine(next));
  json.EndObject();

  json.BeginObject("local_copy");
  json.Text("path", next.paths.local);
  json.Boolean("found", next.local_present);
  json.Boolean("in_use", next.versions.local_in_use);
  json.Boolean("another_start", next.versions.another_start);
  json.Boolean("readable", next.versions.local_read);
  json.Number("version", next.versions.local.number);
  json.Text("date", VersionDateText(platform, next.versions.local.date));
  json.EndObject();

  json.Boolean("update_due", next.versions.UpdateDue());
  json.Text("update_held_back", next.update_held_back);
  json.Text("version_error", next.version_error);

  json.BeginObject("request");
  json.Boolean("pending", next.request_pending);
  json.Boolean("valid_today", next.request_valid);
  json.Text("database", next.request_database);
  json.Boolean("removed_by_start", next.request_removed);
  json.EndObject();

  const ClosureCheck& closure = next.closure;
  if (closure.read.state == ClosureRead::State::kNone) {
    json.Null("closure");
  } else {
    const bool readable = closure.read.state == ClosureRead::State::kReadable;
    json.BeginObject("closure");
    json.Boolean("in_force", closure.in_force);
    json.Boolean("expired", closure.expired);
    json.Boolean("readable", readable);
    json.Text("message", readable ? closure.read.closure.message
                                  : std::string(messages::kClosedUnreadable));
    if (readable && closure.read.closure.has_until) {
      json.Text("until", ClosureUntilText(closure.read.closure.until));
    } else {
      json.Null("until");
    }
    json.EndObject();
  }

  json.Text("started_database", next.started_database);
  json.BeginArray("messages");
  for (const ExpectedMessage& message : next.messages) {
    json.BeginObject();
    json.Text("id", message.id);
    json.Text("text", message.text);
    json.Number("flags", message.flags);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

int RunStatus(const std::vector<std::string>& args, CommandContext& context) {
  std::vector<std::string> words = args;
  const bool as_json = TakeFlag(&words, "--json");
  const ParsedArguments parsed =
      ParseArguments(words, {"--app-folder", "--launcher"});
  if (!parsed.error.empty()) return UsageError(context, parsed.error);
  if (!parsed.positional.empty()) {
    return UsageError(context, "status takes no arguments besides its options");
  }
  Platform& platform = context.platform;
  LauncherChoice launcher;
  if (int status = ChooseLauncher(context, parsed, true, &launcher)) {
    return status;
  }
  const InstallationInUse in_use(launcher.reading);
  // The launcher chosen is the one that starts; by default both lie in the
  // tool's folder.
  std::string app_folder = FolderOf(launcher.path);
  if (app_folder.empty()) app_folder = AppFolder(platform);
  auto named = parsed.options.find("--app-folder");
  if (named != parsed.options.end()) {
    app_folder = named->second;
    if (app_folder.empty()) {
      return UsageError(context, "--app-folder needs a folder");
    }
    if (app_folder.back() != '\\') app_folder += '\\';
  }
  try {
    const NextStart next = PredictNextStart(platform, app_folder);
    if (as_json) {
      PrintJson(context, platform, next);
    } else {
      PrintText(context, platform, next);
    }
  } catch (const Failure& failure) {
    // The start would end here too, with its failure report.
    context.err << "zelmora-admin: status: "
                << WithoutSecrets(platform, failure.description()) << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

std::string NextStartSummary(const NextStart& next) { return Summary(next); }

std::vector<Command> StatusCommands() {
  return {
      {"status", "[--app-folder DIR] [--launcher PATH] [--json]",
       "tell what the next start of the launcher on this workstation would "
       "do, changing nothing",
       RunStatus, kWindowsOnly,
       "The launcher is taken to be in the folder of zelmora-admin.exe, or "
       "in that of the launcher --launcher names, unless --app-folder names "
       "another. " ZELMORA_LAUNCHER_HELP " Shown: whether the workgroup file "
       "is found (or why not) and its header can be restored, the Access "
       "program and the registry value that gives it, the site's master path "
       "and branch the launcher carries, \"pat\" (and whether the start "
       "writes it, for a user who has none), the network "
       "and the local copy's versions and dates, whether the master was "
       "published with its digest (verified) or not, whether an update is due, "
       "whether a running Access holds the local copy, a pending request, "
       "a closure in force or expired, and the messages the start would "
       "show. Nothing is written, updated, removed or started; the "
       "workgroup file's name, the user and the password are never shown. "
       "--json prints the same as one JSON object. Exit status: 0 shown, 1 "
       "no configured launcher, 2 wrong arguments."},
  };
}

}  // namespace zelmora::admin
