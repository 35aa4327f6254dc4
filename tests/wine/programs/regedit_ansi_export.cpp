// Has Wine's own Registry Editor write the ANSI export form ("REGEDIT4") of
// one key: regedit-ansi-export.exe FILE KEY
//
// The editor writes that form only from its window: Registry, Export, file
// type "Win9x/NT4 Registry Files (REGEDIT4)", "Selected branch" with the key
// path typed in. `regedit /e` always writes the UTF-16 form. This program
// starts the editor, asks its main window for the export dialog, fills the
// dialog in and presses Save, waits for the file and closes the editor. The
// text is in the ANSI code page the editor runs in. Every wait is bounded.
// Exit 0 when FILE was written; otherwise a line on stderr and exit 1.
#include <windows.h>
// windows.h first: these depend on it.
#include <dlgs.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "bench_util.h"

namespace {

// Of the Registry Editor's own resources (Wine 8).
constexpr WORD kExportCommand = 32790;  // Registry, Export Registry File...
constexpr int kSelectedBranch = 102;    // "Selected branch" radio button
constexpr int kBranchPath = 103;        // its key path
constexpr int kAnsiFileType = 1;        // second entry of the type list

constexpr DWORD kBoundMs = 30000;

int Fail(const char* what) {
  std::string line = std::string("regedit-ansi-export: ") + what + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), (DWORD)line.size(),
            &written, nullptr);
  return 1;
}

struct Search {
  DWORD pid = 0;
  bool dialog = false;  // a dialog box rather than the main window
  HWND found = nullptr;
};

BOOL CALLBACK FindWindowOf(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window)) return TRUE;
  wchar_t class_name[64] = L"";
  GetClassNameW(window, class_name, 64);
  const bool is_dialog = lstrcmpW(class_name, L"#32770") == 0;
  if (is_dialog != search->dialog) return TRUE;
  if (!is_dialog && GetMenu(window) == nullptr) return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitForWindow(DWORD pid, bool dialog) {
  const ULONGLONG deadline = GetTickCount64() + kBoundMs;
  while (GetTickCount64() < deadline) {
    Search search;
    search.pid = pid;
    search.dialog = dialog;
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(50);
  }
  return nullptr;
}

struct ControlSearch {
  int id = 0;
  HWND found = nullptr;
};

BOOL CALLBACK FindControl(HWND window, LPARAM param) {
  ControlSearch* search = reinterpret_cast<ControlSearch*>(param);
  if (GetDlgCtrlID(window) != search->id) return TRUE;
  search->found = window;
  return FALSE;
}

// The export dialog's own controls sit in a child dialog of the file
// dialog, so they are looked for among all descendants.
HWND Control(HWND dialog, int id) {
  ControlSearch search;
  search.id = id;
  EnumChildWindows(dialog, FindControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool WaitForFile(const std::wstring& path) {
  const ULONGLONG deadline = GetTickCount64() + kBoundMs;
  while (GetTickCount64() < deadline) {
    // Complete once the editor has closed it: then no one shares it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER size{};
      GetFileSizeEx(file, &size);
      CloseHandle(file);
      if (size.QuadPart > 0) return true;
    }
    Sleep(50);
  }
  return false;
}

int Export(const std::wstring& file, const std::wstring& key,
           const PROCESS_INFORMATION& editor) {
  HWND main_window = WaitForWindow(editor.dwProcessId, false);
  if (!main_window) return Fail("the Registry Editor showed no window");
  PostMessageW(main_window, WM_COMMAND, MAKEWPARAM(kExportCommand, 0), 0);
  HWND dialog = WaitForWindow(editor.dwProcessId, true);
  if (!dialog) return Fail("the export dialog did not open");
  // The dialog fills in its controls once it is shown.
  Sleep(300);
  HWND path = Control(dialog, kBranchPath);
  HWND branch = Control(dialog, kSelectedBranch);
  HWND types = Control(dialog, cmb1);
  HWND name = Control(dialog, cmb13);
  if (!name) name = Control(dialog, edt1);
  if (!path || !branch || !types || !name) {
    return Fail("the export dialog lacks an expected control");
  }
  SendMessageW(path, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(key.c_str()));
  SendMessageW(branch, BM_CLICK, 0, 0);
  SendMessageW(types, CB_SETCURSEL, kAnsiFileType, 0);
  // Setting the selection does not notify the dialog; it takes the type from
  // the notifications a person's choice sends.
  for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK}) {
    SendMessageW(GetParent(types), WM_COMMAND, MAKEWPARAM(cmb1, notification),
                 reinterpret_cast<LPARAM>(types));
  }
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
  // Posted: pressing Save runs the export inside the editor.
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  if (!WaitForFile(file)) return Fail("the export file was not written");
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) return Fail("usage: FILE KEY");
  const std::wstring file = argv[1];
  const std::wstring key = argv[2];
  LocalFree(argv);
  // An existing file would bring up a question to overwrite it.
  DeleteFileW(file.c_str());

  std::wstring command = L"regedit.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION editor{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &editor)) {
    return Fail("could not start the Registry Editor");
  }
  const int status = Export(file, key, editor);
  HWND main_window = WaitForWindow(editor.dwProcessId, false);
  if (main_window) PostMessageW(main_window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(editor.hProcess, kBoundMs) != WAIT_OBJECT_0) {
    TerminateProcess(editor.hProcess, 1);
  }
  CloseHandle(editor.hThread);
  CloseHandle(editor.hProcess);
  return status;
}
