// driver-control-window: one window with a control of each kind that the
// Windows program's toolkit creates (Edit, ComboBox, Button, check box,
// Static, status bar, tab control), for the Win32 driver's own test. It
// prints every notification it receives on standard output, one line each
// ("EN_CHANGE 1 text", "CBN_SELENDOK 2 index", "BN_CLICKED 3 checked", ...),
// so the test sees what the program's toolkit would act on.
//
// Its check box is a plain BS_CHECKBOX that toggles itself on BN_CLICKED, as
// the toolkit's check boxes do; the button "알림 보기" shows a message box
// titled "알림"; the button "오딘 활성화" activates the window titled "odin" from
// inside its handler, as the program's start button does, and 0.1 s later
// puts itself back over it without activating, as Wine 8 does to the caller.

#include <windows.h>
// After windows.h, whose types it uses:
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

enum : int { kEdit = 1, kCombo, kCheck, kMessage, kActivate, kStatus, kTabs, kLabel };
constexpr UINT_PTR kCoverTimer = 1;

std::string utf8(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void say(const char* what, int id, const std::string& detail) {
  std::printf("%s %d %s\n", what, id, detail.c_str());
  std::fflush(stdout);
}

std::wstring text_of(HWND h) {
  std::wstring buf(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
  buf.resize(static_cast<size_t>(GetWindowTextW(h, buf.data(), static_cast<int>(buf.size()))));
  return buf;
}

HWND control(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void build(HWND w) {
  control(w, L"Static", L"디코서버ID", SS_LEFT, 10, 10, 100, 20, kLabel);
  control(w, L"Edit", L"", WS_BORDER | ES_AUTOHSCROLL, 120, 10, 200, 22, kEdit);
  HWND combo = control(w, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL, 10, 40, 200, 200, kCombo);
  for (const wchar_t* item : {L"odin- 101", L"odin- 202", L"오딘- 303"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  control(w, L"Button", L"세린도에게 보내기", BS_CHECKBOX, 10, 70, 200, 22, kCheck);
  control(w, L"Button", L"알림 보기", BS_PUSHBUTTON, 10, 100, 120, 26, kMessage);
  control(w, L"Button", L"오딘 활성화", BS_PUSHBUTTON, 140, 100, 120, 26, kActivate);
  HWND tabs = control(w, WC_TABCONTROLW, L"", 0, 10, 140, 300, 60, kTabs);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<wchar_t*>(L"보스타임");
  SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  item.pszText = const_cast<wchar_t*>(L"설정");
  SendMessageW(tabs, TCM_INSERTITEMW, 1, reinterpret_cast<LPARAM>(&item));
  HWND status = control(w, STATUSCLASSNAMEW, L"", 0, 0, 0, 0, 0, kStatus);
  int parts[2] = {150, -1};
  SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
  SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"준비"));
  SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"1600 x 1005"));
}

void command(HWND w, int id, int code, HWND from) {
  switch (code) {
    case EN_CHANGE:
      if (id == kEdit) say("EN_CHANGE", id, utf8(text_of(from)));
      return;
    case CBN_SELENDOK:
    case CBN_SELCHANGE:
      say(code == CBN_SELENDOK ? "CBN_SELENDOK" : "CBN_SELCHANGE", id,
          std::to_string(SendMessageW(from, CB_GETCURSEL, 0, 0)));
      return;
    case BN_CLICKED:
      if (id == kCheck) {
        const bool on = SendMessageW(from, BM_GETCHECK, 0, 0) != BST_CHECKED;
        SendMessageW(from, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        say("BN_CLICKED", id, on ? "checked" : "unchecked");
      } else if (id == kMessage) {
        say("BN_CLICKED", id, "message");
        MessageBoxW(w, L"보스시간표를 클립보드에 복사했습니다.", L"알림", MB_OK | MB_ICONINFORMATION);
        say("MESSAGE_CLOSED", id, "");
      } else if (id == kActivate) {
        // Activates the game, then does what Wine 8 does to the caller about 100 ms after such a
        // handler returns: puts this window back over the game without activating it.
        const bool activated = SetForegroundWindow(FindWindowW(nullptr, L"odin"));
        SetTimer(w, kCoverTimer, 100, nullptr);
        say("BN_CLICKED", id, activated ? "activated" : "refused");
      }
      return;
    default:
      return;
  }
}

LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      build(w);
      return 0;
    case WM_COMMAND:
      command(w, LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return 0;
    case WM_TIMER:
      if (wp == kCoverTimer) {
        KillTimer(w, kCoverTimer);
        SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        say("COVERED", kActivate, "");
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(w, msg, wp, lp);
  }
}

}  // namespace

int main() {
  SetProcessDPIAware();
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"driver-control-window";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"드라이버 시험창", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 300, 200,
                           420, 300, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWNORMAL);
  say("READY", 0, std::to_string(reinterpret_cast<std::uintptr_t>(w)));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
