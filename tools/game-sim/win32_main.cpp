// game-sim for Windows: the same simulated game as the X11 backend
// (x11_main.cpp), in a Win32 window drawn with GDI, for running the Windows
// program against it under Wine. Same command line; --ready receives the
// window handle in decimal.
//
// --ignore-clicks and --fixed-size as in x11_main.cpp; the fixed size is kept
// the way a Win32 window keeps it: WM_GETMINMAXINFO gives its size as the
// smallest and largest, and WM_WINDOWPOSCHANGING puts it back into every
// change that asks for another size, so SetWindowPos returns with the window
// as it was.
//
// --open-delay and --cover-after as in x11_main.cpp; the cover is another
// top-level window (class game-sim-cover) that takes the foreground
// (SetForegroundWindow: this process received the last input), or with
// --cover-topmost is always on top (WS_EX_TOPMOST) and shown without
// activation.
//
// While the simulator is the active window it keeps itself on top: Wine puts
// a program's own window back over the window it has just activated once the
// handler that activated it returns, where Windows keeps the activated window
// in front. Each time it has to raise itself it says so on standard error.

#include <windows.h>
// After windows.h, whose types they use:
#include <objbase.h>
#include <shellapi.h>
#include <wincodec.h>
#include <windowsx.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "icon.h"
#include "options.h"
#include "simulator.h"

namespace {

using namespace gamesim;

constexpr UINT_PTR kHoldTopTimer = 1;
constexpr UINT kHoldTopMs = 20;
constexpr UINT_PTR kOpenTimer = 2;

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string utf8(const std::wstring& s) {
  if (s.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::vector<std::string> utf8_arguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
  LocalFree(argv);
  return args;
}

// Releases a COM interface at the end of its scope.
template <class T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw ScenarioError(std::string("cannot decode the icon file: ") + what);
}

// The deployment's icon file for the class (decoded by WIC), or a drawn clock
// without one.
Image load_icon(const Options& opt, const Scenario& sc) {
  const std::filesystem::path path = path_from_utf8(opt.images) / layout_for(sc.res_class).icon_file;
  if (!std::filesystem::exists(path)) return drawn_clock(sc.res_class);
  ComRef<IWICImagingFactory> factory;
  check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.out())),
        "no imaging component");
  ComRef<IWICBitmapDecoder> decoder;
  check(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                           decoder.out()),
        "not an image");
  ComRef<IWICBitmapFrameDecode> frame;
  check(decoder->GetFrame(0, frame.out()), "no frame");
  ComRef<IWICFormatConverter> converter;
  check(factory->CreateFormatConverter(converter.out()), "no converter");
  check(converter->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
        "cannot convert to BGRA");
  UINT w = 0, h = 0;
  check(converter->GetSize(&w, &h), "no size");
  Decoded d{static_cast<int>(w), static_cast<int>(h), 4, std::vector<std::uint8_t>(size_t{w} * h * 4)};
  check(converter->CopyPixels(nullptr, w * 4, static_cast<UINT>(d.pixels.size()), d.pixels.data()), "no pixels");
  for (size_t i = 0; i < d.pixels.size(); i += 4) std::swap(d.pixels[i], d.pixels[i + 2]);  // BGRA to RGBA
  return flatten_icon(d);
}

COLORREF colour(Color c) { return RGB(c.r, c.g, c.b); }

// Draws with GDI into a device context (the window's back buffer).
class GdiCanvas final : public Canvas {
 public:
  explicit GdiCanvas(HDC dc) : dc_(dc) {
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  }

  void fill(const Rect& r, Color c) override {
    const RECT rc{r.x, r.y, r.x + r.w, r.y + r.h};
    HBRUSH b = CreateSolidBrush(colour(c));
    FillRect(dc_, &rc, b);
    DeleteObject(b);
  }
  void frame(const Rect& r, Color c) override {
    const RECT rc{r.x, r.y, r.x + r.w, r.y + r.h};
    HBRUSH b = CreateSolidBrush(colour(c));
    FrameRect(dc_, &rc, b);
    DeleteObject(b);
  }
  FontMetrics metrics(int px) override {
    SelectObject(dc_, font(px));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    return {tm.tmAscent, tm.tmDescent};
  }
  int text_width(int px, const std::string& text) override {
    SelectObject(dc_, font(px));
    const std::wstring w = wide(text);
    SIZE size{};
    GetTextExtentPoint32W(dc_, w.c_str(), static_cast<int>(w.size()), &size);
    return size.cx;
  }
  void text(int px, int x, int baseline, const std::string& text, Color c) override {
    SelectObject(dc_, font(px));
    SetTextColor(dc_, colour(c));
    const std::wstring w = wide(text);
    ExtTextOutW(dc_, x, baseline, 0, nullptr, w.c_str(), static_cast<UINT>(w.size()), nullptr);
  }
  void image(int x, int y, const Image& img) override {
    std::vector<std::uint8_t> bgrx(static_cast<size_t>(img.width) * img.height * 4);
    for (size_t i = 0, j = 0; i < img.rgb.size(); i += 3, j += 4) {
      bgrx[j] = img.rgb[i + 2];
      bgrx[j + 1] = img.rgb[i + 1];
      bgrx[j + 2] = img.rgb[i];
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = img.width;
    bmi.bmiHeader.biHeight = -img.height;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc_, x, y, static_cast<DWORD>(img.width), static_cast<DWORD>(img.height), 0, 0, 0,
                      static_cast<UINT>(img.height), bgrx.data(), &bmi, DIB_RGB_COLORS);
  }

  // Opens the font of each size once: bold NanumGothic drawn without
  // anti-aliasing, whose edges read back exactly. Fails when the system has
  // no such font rather than drawing with another one.
  static HFONT font(int px) {
    static std::map<int, HFONT> fonts;
    if (auto it = fonts.find(px); it != fonts.end()) return it->second;
    HFONT f = CreateFontW(-px, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"NanumGothic");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (!f || (std::wstring(face) != L"NanumGothic" && std::wstring(face) != L"나눔고딕"))
      throw ScenarioError("cannot open the font NanumGothic (got " + utf8(face) + "; install fonts-nanum)");
    fonts[px] = f;
    return f;
  }

 private:
  HDC dc_;
};

class SimWindow {
 public:
  SimWindow(const Options& opt, Simulator& sim, ClickLog& log) : opt_(opt), sim_(sim), log_(log) {}

  int run() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &SimWindow::proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    wc.lpszClassName = L"game-sim";
    if (!RegisterClassExW(&wc)) throw ScenarioError("cannot register the window class");
    WNDCLASSEXW cover_class = wc;
    cover_class.lpfnWndProc = &SimWindow::cover_proc;
    cover_class.hbrBackground = CreateSolidBrush(RGB(250, 250, 245));
    cover_class.lpszClassName = L"game-sim-cover";
    if (!RegisterClassExW(&cover_class)) throw ScenarioError("cannot register the cover's window class");

    w_ = opt_.width ? opt_.width : sim_.layout().width;
    h_ = opt_.height ? opt_.height : sim_.layout().height;
    fixed_w_ = w_;
    fixed_h_ = h_;
    // A pop-up window: no frame, so the window's corner is its drawing's corner,
    // as with the game's borderless client.
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, wide(opt_.title).c_str(), WS_POPUP, opt_.x, opt_.y, w_, h_, nullptr,
                            nullptr, instance, this);
    if (!hwnd_) throw ScenarioError("cannot create the window");
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    SetTimer(hwnd_, kHoldTopTimer, kHoldTopMs, nullptr);
    announce();

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (back_) DeleteObject(back_);
    return 0;
  }

 private:
  // The cover logs the clicks it takes; everything else is the default's.
  static LRESULT CALLBACK cover_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<SimWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN)) {
      const int button = msg == WM_LBUTTONDOWN ? 1 : msg == WM_MBUTTONDOWN ? 2 : 3;
      self->log_.record(self->sim_, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), button, Hit{"cover"});
      return 0;
    }
    if (msg == WM_CLOSE) return 0;  // closed with the game
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE)
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* self = reinterpret_cast<SimWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
      return self->handle(hwnd, msg, wp, lp);
    } catch (const std::exception& e) {
      std::cerr << "game-sim: " << e.what() << std::endl;
      PostQuitMessage(1);
      return 0;
    }
  }

  LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_SIZE:
        w_ = LOWORD(lp);
        h_ = HIWORD(lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_GETMINMAXINFO:
        if (opt_.fixed_size && fixed_w_ > 0) {
          auto* info = reinterpret_cast<MINMAXINFO*>(lp);
          info->ptMinTrackSize = info->ptMaxTrackSize = POINT{fixed_w_, fixed_h_};
          info->ptMaxSize = POINT{fixed_w_, fixed_h_};
          return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
      case WM_WINDOWPOSCHANGING:
        if (opt_.fixed_size && fixed_w_ > 0) {
          auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
          if (!(pos->flags & SWP_NOSIZE) && (pos->cx != fixed_w_ || pos->cy != fixed_h_)) {
            std::cerr << "game-sim: kept its fixed size " << fixed_w_ << " x " << fixed_h_ << " (asked for " << pos->cx
                      << " x " << pos->cy << ")" << std::endl;
            pos->cx = fixed_w_;
            pos->cy = fixed_h_;
          }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        paint(hwnd);
        return 0;
      case WM_LBUTTONDOWN:
        click(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), 1);
        return 0;
      case WM_MBUTTONDOWN:
        click(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), 2);
        return 0;
      case WM_RBUTTONDOWN:
        click(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), 3);
        return 0;
      case WM_TIMER:
        if (wp == kHoldTopTimer) hold_top();
        if (wp == kOpenTimer && sim_.tick()) InvalidateRect(hwnd, nullptr, FALSE);
        if (wp == kOpenTimer && !sim_.next_tick()) KillTimer(hwnd, kOpenTimer);
        return 0;
      case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
  }

  void announce() {
    const auto id = reinterpret_cast<std::uintptr_t>(hwnd_);
    std::cout << id << std::endl;
    if (opt_.ready.empty()) return;
    const std::filesystem::path ready = path_from_utf8(opt_.ready);
    std::filesystem::path tmp = ready;
    tmp += ".tmp";
    std::ofstream(tmp) << id << "\n";
    std::filesystem::rename(tmp, ready);
  }

  void click(int x, int y, int button) {
    const Hit hit = opt_.ignore_clicks ? Hit{"ignored"} : sim_.click(x, y, button);
    if (hit.what != "none" && hit.what != "ignored") InvalidateRect(hwnd_, nullptr, FALSE);
    log_.record(sim_, x, y, button, hit);
    if (sim_.next_tick()) SetTimer(hwnd_, kOpenTimer, 10, nullptr);
    if (opt_.cover_after > 0 && ++clicks_ == opt_.cover_after) show_cover();
  }

  // Another program's window over the chapter names, where the game is now.
  void show_cover() {
    const Rect column = sim_.chapter_column();
    RECT game{};
    GetWindowRect(hwnd_, &game);
    const DWORD ex = opt_.cover_topmost ? WS_EX_TOPMOST : 0;
    cover_ = CreateWindowExW(ex, L"game-sim-cover", wide(opt_.cover_title).c_str(), WS_POPUP | WS_BORDER,
                             game.left + column.x, game.top + column.y, column.w, column.h, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
    if (!cover_) throw ScenarioError("cannot create the cover window");
    if (opt_.cover_topmost) {
      ShowWindow(cover_, SW_SHOWNOACTIVATE);
    } else {
      ShowWindow(cover_, SW_SHOW);
      SetForegroundWindow(cover_);
    }
    UpdateWindow(cover_);
    std::cerr << "game-sim: showed \"" << opt_.cover_title << "\" over the chapter names" << std::endl;
  }

  void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (back_ && (back_w_ != w_ || back_h_ != h_)) {
      DeleteObject(back_);
      back_ = nullptr;
    }
    if (!back_) {
      back_ = CreateCompatibleBitmap(dc, w_, h_);
      back_w_ = w_;
      back_h_ = h_;
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, back_);
    {
      GdiCanvas canvas(mem);
      sim_.paint(canvas, w_, h_);
    }
    BitBlt(dc, 0, 0, w_, h_, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
  }

  // Raises the window again when it is the active one and another program's
  // window has been put over it.
  void hold_top() {
    if (GetForegroundWindow() != hwnd_) return;
    RECT mine;
    GetWindowRect(hwnd_, &mine);
    for (HWND w = GetWindow(hwnd_, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
      RECT r, overlap;
      if (!IsWindowVisible(w) || (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) || !GetWindowRect(w, &r) ||
          !IntersectRect(&overlap, &r, &mine))
        continue;
      wchar_t title[256] = {};
      GetWindowTextW(w, title, 256);
      SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      std::cerr << "game-sim: raised itself: it is the active window and \"" << utf8(title) << "\" covered it"
                << std::endl;
      return;
    }
  }

  const Options& opt_;
  Simulator& sim_;
  ClickLog& log_;
  HWND hwnd_ = nullptr;
  HWND cover_ = nullptr;  // the window shown over the game, once shown
  int clicks_ = 0;        // clicks the game received
  HBITMAP back_ = nullptr;
  int w_ = 0, h_ = 0, back_w_ = 0, back_h_ = 0;
  int fixed_w_ = 0, fixed_h_ = 0;  // the size given at the start, kept with --fixed-size
};

}  // namespace

int main() {
  const Options opt = parse_options(utf8_arguments());
  // Window pixels are screen pixels whatever the display scale.
  SetProcessDPIAware();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    Scenario sc = load_scenario(opt.scenario, opt.res_class);
    Image icon = load_icon(opt, sc);
    Simulator sim(std::move(sc), std::move(icon), std::chrono::milliseconds(opt.open_delay_ms));
    ClickLog log = opt.clicks.empty() ? ClickLog() : ClickLog(path_from_utf8(opt.clicks));
    SimWindow window(opt, sim, log);
    return window.run();
  } catch (const std::exception& e) {
    std::cerr << "game-sim: " << e.what() << "\n";
    return 1;
  }
}
