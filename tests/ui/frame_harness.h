#pragma once

// What the main window's tests need around a real VeFrame besides the store
// (support/store_env.h): the toolkit running in this process on the private
// display of with-display, and recorders for message boxes and program ends.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/store_env.h"
#include "ui/modal.h"

namespace serindo::testsupport {

// One shown message box, as show_message received it.
struct Shown {
  std::string text;
  std::string title;
  long style = 0;
};

// Records every message box and every program end while it lives.
class Recorder {
 public:
  Recorder() {
    set_message_hook([this](const std::string& text, const std::string& title, long style) {
      messages.push_back({text, title, style});
      if (on_message) on_message();
      return wxOK;
    });
    set_exit_hook([this] { ++exits; });
    set_exit_now_hook([this] { ++immediate_exits; });
  }
  ~Recorder() {
    set_message_hook(nullptr);
    set_exit_hook(nullptr);
    set_exit_now_hook(nullptr);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<Shown> messages;
  int exits = 0;                     // exit_program (wxExit)
  int immediate_exits = 0;           // exit_program_now
  std::function<void()> on_message;  // runs inside the "modal" box
};

// Lets the toolkit run: native events, timers, queued calls, idle time
// (which destroys closed windows).
inline void pump() {
  wxTheApp->ProcessPendingEvents();
  wxTheApp->Yield(true);
  wxTheApp->ProcessIdle();
}

inline void pump_for(std::chrono::milliseconds ms) {
  const auto end = std::chrono::steady_clock::now() + ms;
  while (std::chrono::steady_clock::now() < end) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Pumps until pred holds or the limit (60 s: a loaded machine is slow) has
// passed; returns pred().
inline bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace serindo::testsupport
