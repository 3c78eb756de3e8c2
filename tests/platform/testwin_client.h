#pragma once

// Runs the testwin program (see testwin.cpp) for one test and reads its
// reports. The program is stopped, and its windows are gone, when the object
// goes, also when the test fails.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop.h"

extern char** environ;

namespace serindo::testsupport {

struct ShownWindow {
  unsigned long id = 0;
  int root_x = 0, root_y = 0;  // the window's inside corner on the screen
};

struct Click {
  std::size_t index = 0;
  int x = 0, y = 0, root_x = 0, root_y = 0;
};

class TestWin {
 public:
  explicit TestWin(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> all{SERINDO_TESTWIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      throw std::runtime_error("cannot start testwin");
    }
    out_ = fds[0];
    for (const auto& a : args)
      if (a == "--title" || a == "--legacy-title") ++count_;
    try {
      wait_until_shown_and_listed();
    } catch (...) {
      stop();  // no destructor runs for an object whose constructor failed
      throw;
    }
  }
  ~TestWin() { stop(); }
  TestWin(const TestWin&) = delete;
  TestWin& operator=(const TestWin&) = delete;

 private:
  void wait_until_shown_and_listed() {
    while (shown_.size() < count_) {
      std::istringstream line(next_line(60000));
      std::string word;
      std::size_t index;
      ShownWindow s;
      line >> word >> index >> s.id >> s.root_x >> s.root_y;
      if (word != "ready") throw std::runtime_error("testwin said: " + line.str());
      shown_.push_back(s);
    }
    // Shown is not yet listed: a window manager adds its client list entry
    // in its own time (up to 60 s on a loaded machine).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const ShownWindow& s : shown_) {
      while (!alive(s.id)) {
        if (std::chrono::steady_clock::now() >= deadline)
          throw std::runtime_error("testwin: window " + std::to_string(s.id) + " shown but never listed");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

 public:
  // Stops the program and waits until the server has forgotten its windows.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(out_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const ShownWindow& s : shown_) {
      while (std::chrono::steady_clock::now() < deadline && alive(s.id))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const ShownWindow& shown(std::size_t i) const { return shown_.at(i); }

  // The next click report, or nothing within timeout_ms.
  std::optional<Click> next_click(int timeout_ms) {
    std::string text;
    try {
      text = next_line(timeout_ms);
    } catch (const std::runtime_error&) {
      return std::nullopt;
    }
    std::istringstream line(text);
    std::string word;
    Click c;
    line >> word >> c.index >> c.x >> c.y >> c.root_x >> c.root_y;
    if (word != "click") throw std::runtime_error("testwin said: " + text);
    return c;
  }

 private:
  static bool alive(unsigned long id) {
    for (const auto& w : platform::desktop().list_windows())
      if (w->handle() == id) return true;
    return false;
  }

  std::string next_line(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        throw std::runtime_error("testwin: no report in time; windows shown so far: " + std::to_string(shown_.size()) +
                                 ", unread output: \"" + buffer_ + "\"");
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[512];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("testwin ended");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::size_t count_ = 0;
  std::vector<ShownWindow> shown_;
  std::string buffer_;
};

}  // namespace serindo::testsupport
