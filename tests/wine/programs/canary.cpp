// The bench's self-check: one message box with Arabic text. When the answerer
// cannot see and press this, the bench is broken, not the product.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // "كناري" (canary) proves right-to-left text reaches the answerer intact.
  // The icon and the right-to-left flags let the bench prove it sees both.
  int answer = MessageBoxW(
      nullptr, L"bench canary \u0643\u0646\u0627\u0631\u064a", L"Zelmora bench",
      MB_OK | MB_ICONINFORMATION | MB_RTLREADING | MB_RIGHT);
  return answer;
}
