// win32-driver: reads and drives the windows of other programs through Win32
// messages, as a person at the keyboard and mouse would, for the tests that
// run Windows programs under Wine (where no accessibility bus reaches them).
//
// It serves one request per line on standard input and answers each with one
// line on standard output, both JSON in UTF-8:
//   {"op": "windows"}                       top-level windows
//   {"op": "children", "hwnd": H}            every descendant of a window
//   {"op": "text", "hwnd": H}                a window's text (WM_GETTEXT)
//   {"op": "set_text", "hwnd": H, "text": T} WM_SETTEXT, as typing it would
//   {"op": "choose", "hwnd": H, "index": I}  a drop-down list's item
//   {"op": "items", "hwnd": H}               a drop-down list's items
//   {"op": "click", "hwnd": H}               a button, without waiting for it
//   {"op": "set_check", "hwnd": H, "checked": B}  a check box
//   {"op": "tabs", "hwnd": H}                a tab control's page titles
//   {"op": "status", "hwnd": H}              a status bar's fields
//   {"op": "describe", "hwnd": H}            one window
//   {"op": "rect", "hwnd": H}                a window's screen rectangle
//   {"op": "close", "hwnd": H}               asks a window to close
//   {"op": "setting_change", "hwnd": H}      WM_SETTINGCHANGE, as Windows sends it
//                                            when a monitor's scale changes
//   {"op": "foreground"}                     the active window
//   {"op": "hung", "hwnd": H}                IsHungAppWindow: no messages taken for 5 s
//   {"op": "window_at", "x": X, "y": Y}      the top-level window shown at a point
//   {"op": "cursor", "x": X, "y": Y}         moves the pointer
//   {"op": "mouse_click", "x": X, "y": Y}    a real left click at a screen point
//   {"op": "clipboard"} / {"op": "set_clipboard", "text": T}
//   {"op": "hold_clipboard"} / {"op": "release_clipboard"}  keeps the clipboard
//                                            open, as a program reading it would
// An answer is {"ok": true, ...} or {"ok": false, "error": "..."}. A window is
// {"hwnd", "class", "text", "id", "pid", "visible", "enabled", "rect": [l, t,
// w, h]}, with "checked" for buttons. With --once it serves the one request
// given as its argument and ends.

#include <windows.h>
// After windows.h, whose types they use:
#include <commctrl.h>
#include <shellapi.h>

#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string utf8(const wchar_t* s, size_t len) {
  if (len == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, static_cast<int>(len), out.data(), n, nullptr, nullptr);
  return out;
}
std::string utf8(const std::wstring& s) { return utf8(s.data(), s.size()); }

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

HWND window_of(const json& req) {
  const auto h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(req.at("hwnd").get<std::uint64_t>()));
  if (!IsWindow(h)) throw Failure("no window " + std::to_string(req.at("hwnd").get<std::uint64_t>()));
  return h;
}

std::uint64_t id_of(HWND h) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h)); }

// WM_GETTEXT: the system copies the text across processes.
std::string text_of(HWND h) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return {};
  std::wstring buf(len + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 5000, &got);
  return utf8(buf.data(), got);
}

std::string class_of(HWND h) {
  wchar_t name[256] = {};
  const int n = GetClassNameW(h, name, 256);
  return utf8(name, static_cast<size_t>(n));
}

json describe(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  json w{{"hwnd", id_of(h)},
         {"class", class_of(h)},
         {"text", text_of(h)},
         {"id", GetDlgCtrlID(h)},
         {"pid", pid},
         {"visible", IsWindowVisible(h) != 0},
         {"enabled", IsWindowEnabled(h) != 0},
         {"rect", {r.left, r.top, r.right - r.left, r.bottom - r.top}}};
  if (w["class"] == "Button") {
    const LONG style = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
    if (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_3STATE || style == BS_AUTO3STATE ||
        style == BS_RADIOBUTTON || style == BS_AUTORADIOBUTTON)
      w["checked"] = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  return w;
}

BOOL CALLBACK collect(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// A buffer in another process, for the messages whose data the system does not
// copy across processes (tab and status bar texts).
class RemoteBuffer {
 public:
  RemoteBuffer(HWND owner, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process_) throw Failure("cannot open the process of the window");
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!address_) {
      CloseHandle(process_);
      throw Failure("cannot reserve memory in the process of the window");
    }
  }
  ~RemoteBuffer() {
    VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  void* address() const { return address_; }
  void write(const void* data, size_t n, size_t offset = 0) {
    WriteProcessMemory(process_, static_cast<char*>(address_) + offset, data, n, nullptr);
  }
  void read(void* data, size_t n, size_t offset = 0) {
    ReadProcessMemory(process_, static_cast<char*>(address_) + offset, data, n, nullptr);
  }
  size_t size() const { return size_; }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

json tab_titles(HWND h) {
  const int count = static_cast<int>(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
  constexpr size_t kChars = 256;
  RemoteBuffer buf(h, sizeof(TCITEMW) + kChars * sizeof(wchar_t));
  json titles = json::array();
  for (int i = 0; i < count; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(buf.address()) + sizeof(TCITEMW));
    item.cchTextMax = kChars;
    buf.write(&item, sizeof(item));
    SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.address()));
    wchar_t text[kChars] = {};
    buf.read(text, sizeof(text) - sizeof(wchar_t), sizeof(TCITEMW));
    titles.push_back(utf8(std::wstring(text)));
  }
  return titles;
}

json status_fields(HWND h) {
  const int parts = static_cast<int>(SendMessageW(h, SB_GETPARTS, 0, 0));
  json fields = json::array();
  for (int i = 0; i < std::max(parts, 1); ++i) {
    const size_t len = LOWORD(SendMessageW(h, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0));
    RemoteBuffer buf(h, (len + 1) * sizeof(wchar_t));
    SendMessageW(h, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.address()));
    std::wstring text(len, L'\0');
    buf.read(text.data(), len * sizeof(wchar_t));
    fields.push_back(utf8(text));
  }
  return fields;
}

json combo_items(HWND h) {
  const int count = static_cast<int>(SendMessageW(h, CB_GETCOUNT, 0, 0));
  json items = json::array();
  for (int i = 0; i < count; ++i) {
    const int len = static_cast<int>(SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    std::wstring text(static_cast<size_t>(std::max(len, 0)) + 1, L'\0');
    const int got =
        static_cast<int>(SendMessageW(h, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())));
    items.push_back(utf8(text.data(), static_cast<size_t>(std::max(got, 0))));
  }
  return json{{"items", items}, {"selected", static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0))}};
}

// Selects an item as the user's choice does: the list's notifications reach
// its parent, which is where the toolkit acts on them.
void choose(HWND h, int index) {
  if (SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR && index != -1)
    throw Failure("no item " + std::to_string(index));
  HWND parent = GetParent(h);
  const int id = GetDlgCtrlID(h);
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(h));
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
}

std::string read_clipboard() {
  for (int attempt = 0; !OpenClipboard(nullptr); ++attempt) {
    if (attempt == 50) throw Failure("the clipboard cannot be opened");
    Sleep(20);
  }
  std::string text;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = utf8(std::wstring(p));
      found = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!found) throw Failure("the clipboard holds no text");
  return text;
}

void write_clipboard(const std::string& text) {
  const std::wstring w = wide(text);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!mem) throw Failure("out of memory");
  std::copy(w.c_str(), w.c_str() + w.size() + 1, static_cast<wchar_t*>(GlobalLock(mem)));
  GlobalUnlock(mem);
  for (int attempt = 0; !OpenClipboard(nullptr); ++attempt) {
    if (attempt == 50) {
      GlobalFree(mem);
      throw Failure("the clipboard cannot be opened");
    }
    Sleep(20);
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
  CloseClipboard();
}

void mouse_click(int x, int y) {
  SetCursorPos(x, y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof(INPUT));
}

json serve(const json& req) {
  const std::string op = req.at("op").get<std::string>();
  if (op == "windows") {
    std::vector<HWND> all;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&all));
    json list = json::array();
    for (HWND h : all) list.push_back(describe(h));
    return {{"windows", list}};
  }
  if (op == "children") {
    std::vector<HWND> all;
    EnumChildWindows(window_of(req), collect, reinterpret_cast<LPARAM>(&all));
    json list = json::array();
    for (HWND h : all) {
      json w = describe(h);
      w["parent"] = id_of(GetParent(h));
      list.push_back(std::move(w));
    }
    return {{"windows", list}};
  }
  if (op == "text") return {{"text", text_of(window_of(req))}};
  if (op == "set_text") {
    const std::wstring text = wide(req.at("text").get<std::string>());
    SendMessageW(window_of(req), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return json::object();
  }
  if (op == "items") return combo_items(window_of(req));
  if (op == "choose") {
    choose(window_of(req), req.at("index").get<int>());
    return json::object();
  }
  if (op == "click") {
    // Posted: a handler that shows a modal box would keep a sent click waiting.
    PostMessageW(window_of(req), BM_CLICK, 0, 0);
    return json::object();
  }
  if (op == "set_check") {
    HWND h = window_of(req);
    const bool want = req.at("checked").get<bool>();
    if ((SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != want) PostMessageW(h, BM_CLICK, 0, 0);
    return json::object();
  }
  if (op == "tabs") return {{"tabs", tab_titles(window_of(req))}};
  if (op == "status") return {{"fields", status_fields(window_of(req))}};
  if (op == "describe") return {{"window", describe(window_of(req))}};
  if (op == "rect") return {{"rect", describe(window_of(req))["rect"]}};
  if (op == "close") {
    PostMessageW(window_of(req), WM_CLOSE, 0, 0);
    return json::object();
  }
  if (op == "setting_change") {
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutW(window_of(req), WM_SETTINGCHANGE, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored))
      throw Failure("WM_SETTINGCHANGE was not answered (error " + std::to_string(GetLastError()) + ")");
    return json::object();
  }
  if (op == "window_at") {
    const POINT p{req.at("x").get<int>(), req.at("y").get<int>()};
    return {{"hwnd", id_of(GetAncestor(WindowFromPoint(p), GA_ROOT))}};
  }
  if (op == "foreground") return {{"hwnd", id_of(GetForegroundWindow())}};
  if (op == "hung") return {{"hung", IsHungAppWindow(window_of(req)) != FALSE}};
  if (op == "cursor") {
    SetCursorPos(req.at("x").get<int>(), req.at("y").get<int>());
    POINT p{};
    GetCursorPos(&p);
    return {{"x", p.x}, {"y", p.y}};
  }
  if (op == "mouse_click") {
    mouse_click(req.at("x").get<int>(), req.at("y").get<int>());
    return json::object();
  }
  if (op == "hold_clipboard") {
    if (!OpenClipboard(nullptr)) throw Failure("the clipboard cannot be opened");
    return json::object();
  }
  if (op == "release_clipboard") {
    if (!CloseClipboard()) throw Failure("the clipboard was not held");
    return json::object();
  }
  if (op == "clipboard") return {{"text", read_clipboard()}};
  if (op == "set_clipboard") {
    write_clipboard(req.at("text").get<std::string>());
    return json::object();
  }
  throw Failure("unknown op " + op);
}

json answer(const std::string& line) {
  try {
    json reply = serve(json::parse(line));
    reply["ok"] = true;
    return reply;
  } catch (const std::exception& e) {
    return {{"ok", false}, {"error", e.what()}};
  }
}

std::vector<std::string> utf8_arguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8(std::wstring(argv[i])));
  LocalFree(argv);
  return args;
}

}  // namespace

int main() {
  // Screen pixels whatever the display scale, as the tests give them.
  SetProcessDPIAware();
  const std::vector<std::string> args = utf8_arguments();
  if (args.size() == 2 && args[0] == "--once") {
    const json reply = answer(args[1]);
    std::cout << reply.dump() << std::endl;
    return reply["ok"].get<bool>() ? 0 : 1;
  }
  if (!args.empty()) {
    std::cerr << "usage: win32-driver [--once REQUEST]  (requests on standard input otherwise)\n";
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::cout << answer(line).dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
  }
  return 0;
}
