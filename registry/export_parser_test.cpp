#include "registry/export_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/text.h"
#include "registry/export_text_for_tests.h"

namespace zelmora {
namespace {

using Names = std::vector<std::string>;

const char kKey[] = "HKEY_CURRENT_USER\\Software\\ZAV";
const char kGarbage[] = "\x00\x01[[]]\"\"\\\xFF\n\n]\"=\n\"\xFE\xFF";

// Lines joined the way the editor writes them.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

struct ParseCase {
  const char* label;
  std::string text;
  std::string key_path;
  Names values;
  Names children;
};

std::vector<ParseCase> ParseCases() {
  return {
      {"default value only",
       Lines({"Windows Registry Editor Version 5.00", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV]", "@=\"x\"", ""}),
       kKey,
       {},
       {}},
      {"values in their section only, read in any case",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "\"BRN\"=\"a\"",
              "\"Count\"=dword:00000001", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\zelmora]", "\"pat\"=\"p\"",
              ""}),
       "hkey_current_user\\software\\zav",
       {"BRN", "Count"},
       {"zelmora"}},
      {"children met several times, in different case",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Beta]", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Beta\\Deep]", "",
              "[HKEY_CURRENT_USER\\SOFTWARE\\zav\\BETA\\Deep\\Deeper]", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Alpha]", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\beta\\Other]", ""}),
       kKey,
       {},
       {"Beta", "Alpha"}},
      {"siblings with a common prefix are not children",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "\"a\"=\"1\"", "",
              "[HKEY_CURRENT_USER\\Software\\ZAVX]", "\"b\"=\"2\"", "",
              "[HKEY_CURRENT_USER\\Software\\ZAVX\\Child]", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Real]", ""}),
       kKey,
       {"a"},
       {"Real"}},
      {"a key path with trailing backslashes names the same key",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "\"a\"=\"1\"", "",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Kid]", ""}),
       "HKEY_CURRENT_USER\\Software\\ZAV\\\\",
       {"a"},
       {"Kid"}},
      {"quoted names with escapes",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "\"say \\\"hi\\\"\"=\"1\"",
              "\"C:\\\\dir\\\\\"=\"2\"", "\"tail\\\\\"=\"3\"", "\"=\"=\"4\"",
              "\"a\\nb\"=\"5\""}),
       kKey,
       {"say \"hi\"", "C:\\dir\\", "tail\\", "=", "a\\nb"},
       {}},
      {"long hexadecimal values span lines",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]",
              "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\",
              "  10,11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,\\",
              "  22,23", "\"Multi\"=hex(7):41,00,00,00,\\", "  00,00",
              "\"After\"=\"x\""}),
       kKey,
       {"Blob", "Multi", "After"},
       {}},
      {"a string holding line breaks spans lines",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "\"Note\"=\"first",
              "\\\"fake\\\"=\\\"not a value",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Fake]", "end\"",
              "\"Real\"=\"y\""}),
       kKey,
       {"Note", "Real"},
       {}},
      {"lines that are not value lines",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV]", "; a comment",
              "\"unclosed=\"x", "\"no equals\"", "plain text", "  ",
              "   \"Spaced\"=\"v\"   "}),
       kKey,
       {"Spaced"},
       {}},
      {"section lines without their bracket match nothing",
       Lines({"[HKEY_CURRENT_USER\\Software\\ZAV", "\"a\"=\"1\"",
              "[HKEY_CURRENT_USER\\Software\\ZAV\\Kid"}),
       kKey,
       {},
       {}},
      {"REGEDIT4 form read the same",
       Lines({"REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\ZAV]",
              "\"Old\"=\"v\"", "", "[HKEY_CURRENT_USER\\Software\\ZAV\\Kid]",
              ""}),
       kKey,
       {"Old"},
       {"Kid"}},
      {"letters beyond ASCII compare without regard to case",
       Lines({"[HKEY_CURRENT_USER\\Software\\CAFÉ Ωμέγα\\ДОМ]", "\"é\"=\"1\"",
              "[HKEY_CURRENT_USER\\Software\\CAFÉ Ωμέγα\\ДОМ\\Ähnlich]",
              "[HKEY_CURRENT_USER\\Software\\CAFÉ Ωμέγα\\ДОМ\\ähnlich\\x]",
              "[HKEY_CURRENT_USER\\Software\\CAFÉ Ωμέγα\\ДОМ\\شركة]"}),
       "HKEY_CURRENT_USER\\software\\café ΩΜΈΓΑ\\дом",
       {"é"},
       {"Ähnlich", "شركة"}},
      {"last line without a line break",
       "[HKEY_CURRENT_USER\\Software\\ZAV]\n\"a\"=\"1\"",
       kKey,
       {"a"},
       {}},
      {"empty file", "", kKey, {}, {}},
      {"garbage", std::string(kGarbage, sizeof kGarbage - 1), kKey, {}, {}},
  };
}

TEST(ExportParser, ReadsValueAndChildNames) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ExportValueNames(c.text, c.key_path), c.values);
    EXPECT_EQ(ExportChildKeys(c.text, c.key_path), c.children);
  }
}

TEST(ExportParser, KeepsAtMostTheFirstThousandChildren) {
  std::string text = "[HKEY_CURRENT_USER\\Software\\ZAV]\r\n";
  for (int i = 0; i < 1200; ++i) {
    const std::string child =
        "HKEY_CURRENT_USER\\Software\\ZAV\\k" + std::to_string(i);
    // Each child also appears in another letter case and with a
    // descendant; neither may take a place in the list.
    text += "[" + child + "]\r\n[" + AsciiUpper(child) + "\\sub]\r\n";
  }
  const Names children = ExportChildKeys(text, kKey);
  ASSERT_EQ(children.size(), kMaxChildKeys);
  EXPECT_EQ(children.front(), "k0");
  EXPECT_EQ(children.back(), "k999");
}

TEST(ExportParser, DecodesBothFormsByTheMark) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\ZAV]\r\n\"اسم\"=\"قيمة\"\r\n";
  const auto no_ansi = [](const std::string&) -> std::string {
    ADD_FAILURE() << "the UTF-16 form went through the ANSI conversion";
    return "";
  };
  EXPECT_EQ(DecodeExport(Utf16Export(text), no_ansi), text);
  // A last odd byte (a file cut short) is dropped, not misread.
  EXPECT_EQ(DecodeExport(Utf16Export("ab") + "c", no_ansi), "ab");

  const std::string ansi = "REGEDIT4\r\n\r\n\"\xC7\xD3\xE3\"=\"\"\r\n";
  EXPECT_EQ(DecodeExport(ansi, Cp1256ToUtf8), Cp1256ToUtf8(ansi));
  EXPECT_EQ(
      ExportValueNames(DecodeExport("[HKEY_USERS\\K]\r\n" + ansi, Cp1256ToUtf8),
                       "HKEY_USERS\\K"),
      Names{"اسم"});
  EXPECT_EQ(DecodeExport("", Cp1256ToUtf8), "");
}

TEST(ExportParser, ReadsTheRegistryEditorsOwnExportsInBothForms) {
  // The same key exported by Wine's Registry Editor as UTF-16 and, in code
  // page 1256, as REGEDIT4; each file starts with the key path to read.
  for (const char* name :
       {"wine-regedit5-settings", "wine-regedit4-settings"}) {
    SCOPED_TRACE(name);
    std::ifstream file(std::string(ZELMORA_EXPORT_CORPUS) + "/" + name,
                       std::ios::binary);
    ASSERT_TRUE(file) << "missing";
    const std::string input((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const size_t newline = input.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string key_path = Cp1256ToUtf8(input.substr(0, newline));
    const std::string text =
        DecodeExport(input.substr(newline + 1), Cp1256ToUtf8);
    EXPECT_EQ(ExportValueNames(text, key_path),
              (Names{"back\\slash\\", "Blob", "Count", "Empty", "Expand",
                     "Multi", "New", "OPE", "pat", "with \"quotes\""}));
    EXPECT_EQ(ExportChildKeys(text, key_path), (Names{"Deep", "شركة"}));
  }
}

TEST(ExportParser, UpperCaseKeepsTheLength) {
  const struct {
    const char* text;
    const char* upper;
  } cases[] = {
      {"abc xyz", "ABC XYZ"}, {"àéîõüÿ÷", "ÀÉÎÕÜŸ÷"},
      {"āĺňŋžı", "ĀĹŇŊŽı"},   {"αβγσςάέώ", "ΑΒΓΣςΆΈΏ"},
      {"абвяёђџ", "АБВЯЁЂЏ"}, {"شركة 日本", "شركة 日本"},
      {"\xC3", "\xC3"},  // a lead byte cut off stays as it is
      {"\xC3z", "\xC3Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeyNameUpper(c.text), c.upper);
  }
}

}  // namespace
}  // namespace zelmora
