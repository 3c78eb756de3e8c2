#pragma once

// What a test of the real main window needs around it: a fresh working
// directory with a stand-in store key, and a Firestore emulator (tools/firestore)
// on a free loopback port with seeded documents. Everything started here is
// stopped when its object goes, also when a test fails.
//
// Needs the compile definitions SERINDO_FIRESTORE_TOOLS (the tools/firestore
// folder) and SERINDO_MAKE_SERVICE_ACCOUNT (tests/support/make-service-account).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "shared/const_key.h"
#include "shared/value.h"
#include "support/temp_dir.h"

extern char** environ;

namespace serindo::testsupport {

namespace fs = std::filesystem;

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
  const std::string cmd =
      std::string(SERINDO_MAKE_SERVICE_ACCOUNT) + " '" + out.string() + "' http://127.0.0.1:9/token serindo-test";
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
    // A process group of its own: pause() stops it, and a stopped process in
    // a process group that becomes orphaned (as the test's may, when a
    // process of it ends) is sent SIGHUP by the kernel, which ends it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&m_pid, "node", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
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

  // Stops and resumes the emulator's process: a store that does not answer
  // for a while (a request waits until resume or its deadline).
  void pause() const { kill(m_pid, SIGSTOP); }
  void resume() const { kill(m_pid, SIGCONT); }

  // Writes documents (tools/firestore/seed.js: a mapping from document path
  // to fields, null deletes).
  void seed(const std::string& json) const {
    // Bounded: a store that has gone fails the test instead of holding it.
    const std::string cmd = "timeout 60 node '" + std::string(SERINDO_FIRESTORE_TOOLS) + "/seed.js' -";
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

// Nine catalogue entries: eight chapters and the dungeon, one boss each.
inline Value test_catalogue() {
  const char* names[] = {"미드가르드", "요툰하임", "니다벨리르", "알브하임", "무스펠하임",
                         "아스가르드", "니플하임", "바나하임",   "던전"};
  Value list = Value::array();
  for (int i = 0; i < 9; ++i) {
    Value entry = Value::object();
    entry[kCHAP_NO] = i + 1;
    entry[kCHAP_NAME] = names[i];
    entry[kCHAP_ALIAS] = "c" + std::to_string(i);
    entry[kCLICK_POS_S] = {{kX, 100 + i}, {kY, 200}};
    entry[kCLICK_POS] = {{kX, 130 + i}, {kY, 260}};
    entry[kBOSS_LIST] = Value::array({{{kBOSS_NAME, std::string("보스") + std::to_string(i)}}});
    list.push_back(entry);
  }
  return list;
}

// The store the main window needs to be built and shown: the catalogue
// (absent when with_catalogue is false) and the released version (a null
// version deletes the version document).
inline void seed_main_window_store(const Emulator& emulator, const Value& version = 1.94, bool with_catalogue = true) {
  Value docs = Value::object();
  docs["OdinData/OdinChapterBoss"] = with_catalogue ? Value{{kFLD_CHAP_BOSS_LIST, test_catalogue()}} : Value(nullptr);
  docs["OdinVersionControl/velkaro"] = version.is_null() ? Value(nullptr) : Value{{"Version", version}};
  emulator.seed(docs.dump());
}

// One emulator for the whole test program, started at first use.
inline Emulator& shared_emulator() {
  static Emulator emulator;
  return emulator;
}

}  // namespace serindo::testsupport
