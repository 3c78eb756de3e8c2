#pragma once

// What the main window's tests need around a real VeFrame: a fresh working
// directory with stand-in credentials, a Firestore emulator on a free
// loopback port with seeded documents, the toolkit running in this process on
// the private display of with-display, and recorders for message boxes and
// program ends. Everything started here is stopped when its object goes,
// also when a test fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/modal.h"

extern char** environ;

namespace serindo::testsupport {

namespace fs = std::filesystem;

// A fresh directory that is the working directory while the object lives.
class TempCwd {
 public:
  TempCwd() {
    char tmpl[] = "/tmp/serindo_ui_test.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    m_dir = tmpl;
    m_old = fs::current_path();
    fs::current_path(m_dir);
  }
  ~TempCwd() {
    std::error_code ec;
    fs::current_path(m_old, ec);
    fs::remove_all(m_dir, ec);
  }
  TempCwd(const TempCwd&) = delete;
  TempCwd& operator=(const TempCwd&) = delete;
  const fs::path& path() const { return m_dir; }

 private:
  fs::path m_dir;
  fs::path m_old;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// Writes a stand-in service-account key (never committed) for the project
// that the seeding scripts use.
inline void make_service_account(const fs::path& out) {
  fs::create_directories(out.parent_path());
  const std::string cmd = std::string(SERINDO_MAKE_SERVICE_ACCOUNT) + " '" + out.string() +
                          "' http://127.0.0.1:9/token serindo-test";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-service-account failed");
}

// The Firestore emulator of tools/firestore, on a free loopback port. Sets
// FIRESTORE_EMULATOR_HOST for this process (and the scripts it starts).
class Emulator {
 public:
  Emulator() {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::string node = "node", script = std::string(SERINDO_FIRESTORE_TOOLS) + "/emulator.js",
                flag = "--exit-on-stdin-eof";
    char* argv[] = {node.data(), script.data(), flag.data(), nullptr};
    const int rc = posix_spawnp(&m_pid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    m_stdin = in[1];
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start the emulator");
    }
    // One line: FIRESTORE_EMULATOR_HOST=127.0.0.1:<port>
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "FIRESTORE_EMULATOR_HOST=";
    if (line.rfind(prefix, 0) != 0) {
      stop();
      throw std::runtime_error("the emulator did not start: " + line);
    }
    m_host = line.substr(prefix.size());
    setenv("FIRESTORE_EMULATOR_HOST", m_host.c_str(), 1);
  }
  ~Emulator() { stop(); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  const std::string& host() const { return m_host; }

  // Writes documents (tools/firestore/seed.js: a mapping from document path
  // to fields, null deletes).
  void seed(const std::string& json) const {
    const std::string cmd = "node '" + std::string(SERINDO_FIRESTORE_TOOLS) + "/seed.js' -";
    FILE* p = popen(cmd.c_str(), "w");
    if (!p) throw std::runtime_error("cannot run seed.js");
    std::fwrite(json.data(), 1, json.size(), p);
    if (pclose(p) != 0) throw std::runtime_error("seed.js failed for " + json);
  }

 private:
  void stop() {
    if (m_stdin >= 0) close(m_stdin);
    m_stdin = -1;
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    unsetenv("FIRESTORE_EMULATOR_HOST");
  }

  pid_t m_pid = -1;
  int m_stdin = -1;
  std::string m_host;
};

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
  int exits = 0;            // exit_program (wxExit)
  int immediate_exits = 0;  // exit_program_now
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

// Pumps until pred holds or 10 s have passed; returns pred().
inline bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The toolkit, started once for the whole test program.
class WxEnvironment : public ::testing::Environment {
 public:
  explicit WxEnvironment(wxApp* app) : m_app(app) {}
  void SetUp() override {
    wxApp::SetInstance(m_app);
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
  }
  void TearDown() override {
    pump();
    wxEntryCleanup();
  }

 private:
  wxApp* m_app;
};

}  // namespace serindo::testsupport
