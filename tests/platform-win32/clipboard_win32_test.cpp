// The clipboard text as the program writes it, while other programs hold
// the clipboard for a moment or for good (here: a thread of this process that
// opens it as another program would).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/clipboard.h"
#include "platform/win32/win32_text.h"

using namespace serindo::platform;
using namespace std::chrono_literals;

namespace {

// A window of the test thread to own what the test copies.
class Owner {
 public:
  Owner() : hwnd_(CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~Owner() { DestroyWindow(hwnd_); }
  std::uint64_t handle() const { return reinterpret_cast<std::uintptr_t>(hwnd_); }

 private:
  HWND hwnd_;
};

std::wstring clipboard_text() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<cannot open>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Another holder of the clipboard: opens it on a thread of its own, keeps it
// open for `hold`, then closes it.
class Holder {
 public:
  explicit Holder(std::chrono::milliseconds hold) {
    auto is_open = m_opened.get_future();
    m_thread = std::thread([this, hold] {
      const bool ok = OpenClipboard(nullptr) != 0;
      m_opened.set_value(ok);
      if (!ok) return;
      std::this_thread::sleep_for(hold);
      CloseClipboard();
    });
    m_held = is_open.get();
  }
  ~Holder() { m_thread.join(); }
  bool held() const { return m_held; }

 private:
  std::promise<bool> m_opened;  // set by the holding thread, read by the constructor
  std::thread m_thread;
  bool m_held = false;
};

TEST(Clipboard, TextGoesOnWithTheClipboardsLineEnds) {
  Owner owner;
  const ClipboardWrite written =
      set_clipboard_text("2024-05-01 13:05:09 : 티르 - 미드가르드\n출현중 혹은 지나감 - 요툰하임\n", owner.handle());
  ASSERT_TRUE(written.ok) << written.problem;
  EXPECT_EQ(written.tries, 1);
  EXPECT_EQ(clipboard_text(),
            win32::to_wide("2024-05-01 13:05:09 : 티르 - 미드가르드\r\n출현중 혹은 지나감 - 요툰하임\r\n"));
}

TEST(Clipboard, AHoldOfAMomentIsWaitedFor) {
  Owner owner;
  Holder holder(300ms);
  ASSERT_TRUE(holder.held());
  const ClipboardWrite written = set_clipboard_text("after the hold", owner.handle());
  ASSERT_TRUE(written.ok) << written.problem;
  EXPECT_GT(written.tries, 1);
  EXPECT_EQ(clipboard_text(), L"after the hold");
}

TEST(Clipboard, AHoldBeyondASecondFailsTheCopyAndLeavesTheClipboardAlone) {
  Owner owner;
  ASSERT_TRUE(set_clipboard_text("before", owner.handle()).ok);
  ClipboardWrite written;
  {
    Holder holder(2500ms);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    written = set_clipboard_text("never copied", owner.handle());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 900ms);
  }
  EXPECT_FALSE(written.ok);
  EXPECT_GT(written.tries, 1);
  EXPECT_NE(written.problem.find("OpenClipboard"), std::string::npos) << written.problem;
  EXPECT_EQ(clipboard_text(), L"before");
}

}  // namespace
