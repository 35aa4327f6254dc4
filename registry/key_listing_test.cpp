#include "registry/key_listing.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/failure_numbers.h"
#include "common/text.h"
#include "platform/fake_platform.h"
#include "registry/export_text_for_tests.h"

namespace zelmora {
namespace {

const char kKey[] = "HKEY_CURRENT_USER\\Software\\ZAV";
const char kExportPath[] = "C:\\TEMP\\reg.tmp";

const std::string kExport = Utf16Export(
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\ZAV]\r\n@=\"d\"\r\n\"BRN\"=\"b\"\r\n"
    "\"a \\\"q\\\"\"=\"c\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\ZAV\\zelmora]\r\n\"pat\"=\"p\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\ZAV\\zelmora\\deep]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\ZAV\\Other]\r\n\r\n");

class EndlessProcess : public Process {
 public:
  explicit EndlessProcess(bool* terminated) : terminated_(terminated) {}
  bool WaitEnded(uint32_t) override { return false; }
  void Terminate() override { *terminated_ = true; }

 private:
  bool* terminated_;
};

// Stands in for the Registry Editor: when a program starts, `editor` runs
// as the export would (typically writing the file), before the start
// returns.
class ExportPlatform : public FakePlatform {
 public:
  std::function<void(ExportPlatform&)> editor = [](ExportPlatform& p) {
    p.PutFile(kExportPath, kExport);
  };
  bool editor_ends = true;
  bool editor_terminated = false;
  bool export_existed_at_start = false;

  std::unique_ptr<Process> StartProcess(const std::string& command_line,
                                        WindowMode mode, ProcessOutput output,
                                        uint32_t* error) override {
    std::unique_ptr<Process> process =
        FakePlatform::StartProcess(command_line, mode, output, error);
    if (!process) return process;
    export_existed_at_start = HasFile(kExportPath);
    if (editor) editor(*this);
    if (!editor_ends) {
      return std::make_unique<EndlessProcess>(&editor_terminated);
    }
    return process;
  }
};

std::string Joined(std::initializer_list<const char*> names) {
  std::string text;
  for (const char* name : names) text += std::string(name) + '\0';
  return text;
}

TEST(KeyListing, ExportsTheKeyAndListsItsNames) {
  for (const bool values : {true, false}) {
    SCOPED_TRACE(values ? "values" : "keys");
    ExportPlatform platform;
    platform.PutFile(kExportPath, "stale");
    Absorbing absorbing;
    const std::string listed = values ? ListRegValues(platform, kKey, absorbing)
                                      : ListRegKeys(platform, kKey, absorbing);
    EXPECT_EQ(listed, values ? Joined({"BRN", "a \"q\""})
                             : Joined({"zelmora", "Other"}));
    ASSERT_EQ(platform.starts.size(), 1u);
    EXPECT_EQ(platform.starts[0].command_line,
              "regedit.exe /e \"C:\\TEMP\\reg.tmp\" "
              "\"HKEY_CURRENT_USER\\Software\\ZAV\"");
    EXPECT_EQ(platform.starts[0].mode, WindowMode::kMinimizedFocus);
    // Its messages must not mix with the names printed by a caller.
    EXPECT_EQ(platform.starts[0].output, ProcessOutput::kDiscarded);
    EXPECT_FALSE(platform.export_existed_at_start);
    EXPECT_FALSE(platform.HasFile(kExportPath));
    EXPECT_EQ(platform.pending_event_rounds, 1);
    EXPECT_EQ(absorbing.number(), 0) << absorbing.description();
  }
}

TEST(KeyListing, NamesTheKeyAndFileAsTheEditorNeedsThem) {
  ExportPlatform platform;
  platform.temp_directory =
      "C:\\Documents and Settings\\x\\Local Settings\\Temp\\";
  platform.AddDirectory("C:\\Documents and Settings\\x\\Local Settings\\Temp");
  platform.editor = nullptr;
  EXPECT_EQ(ListRegKeys(platform, "hkey_current_user\\Software\\ZAV\\"), "");
  ASSERT_EQ(platform.starts.size(), 1u);
  EXPECT_EQ(platform.starts[0].command_line,
            "regedit.exe /e \"C:\\Documents and Settings\\x\\Local "
            "Settings\\Temp\\reg.tmp\" \"hkey_current_user\\Software\\ZAV\"");
}

TEST(KeyListing, ReadsTheAnsiFormThroughTheAnsiCodePage) {
  ExportPlatform platform;
  platform.editor = [](ExportPlatform& p) {
    p.PutFile(kExportPath,
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\ZAV]\r\n"
              "\"\xC7\xD3\xE3\"=\"1\"\r\n");
  };
  EXPECT_EQ(ListRegValues(platform, kKey), "اسم" + std::string(1, '\0'));
}

TEST(KeyListing, ListsNothingAndCleansUpWhenAStepFails) {
  const struct {
    const char* label;
    std::function<void(ExportPlatform&)> arrange;
    std::string key_path;
    long failure;  // 0: an empty listing is no failure
    bool starts;
  } cases[] = {
      {"the key does not exist: the editor writes no file",
       [](ExportPlatform& p) { p.editor = nullptr; }, kKey, 0, true},
      {"the editor writes an empty file",
       [](ExportPlatform& p) {
         p.editor = [](ExportPlatform& q) { q.PutFile(kExportPath, ""); };
       },
       kKey, 0, true},
      {"the editor cannot start",
       [](ExportPlatform& p) { p.start_error = kErrorFileNotFound; }, kKey,
       kErrorFileNotFound, false},
      {"the editor does not end within the bound",
       [](ExportPlatform& p) { p.editor_ends = false; }, kKey, 1460, true},
      {"the export cannot be read",
       [](ExportPlatform& p) {
         p.fault = [](FakeOperation op, const std::string&) {
           return op == FakeOperation::kRead ? kErrorLockViolation : 0u;
         };
       },
       kKey, kErrorLockViolation, true},
      {"an earlier export cannot be removed",
       [](ExportPlatform& p) {
         p.PutFile(kExportPath, kExport, kAttrReadOnly);
         p.editor = nullptr;
       },
       kKey, kErrorAccessDenied, false},
      {"a quotation mark in the key path", [](ExportPlatform&) {},
       "HKEY_CURRENT_USER\\a\" /s \"x", kKeyPathInvalid, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExportPlatform platform;
    c.arrange(platform);
    Absorbing absorbing;
    EXPECT_EQ(ListRegValues(platform, c.key_path, absorbing), "");
    EXPECT_EQ(absorbing.number(), c.failure) << absorbing.description();
    EXPECT_EQ(platform.starts.size(), c.starts ? 1u : 0u);
    EXPECT_EQ(platform.pending_event_rounds, 1);
    if (c.failure != kErrorAccessDenied) {
      EXPECT_FALSE(platform.HasFile(kExportPath));
    }
    // Only an editor that overran its bound is ended.
    EXPECT_EQ(platform.editor_terminated, !platform.editor_ends);
  }
}

}  // namespace
}  // namespace zelmora
