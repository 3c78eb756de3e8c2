#pragma once

// serindo-relay as a child process for the tests: in a fresh folder holding
// the keys it is given, on a free loopback port, its log in a file; stopped
// (and waited for) when the object goes, and killed with the test process.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace serindo::testsupport {

class RelayProcess {
 public:
  // firebase_key and vision_key are copied into <folder>/auth; env holds
  // "NAME=value" entries set for the relay (the emulators' hosts).
  RelayProcess(const std::string& firebase_key, const std::string& vision_key, const std::vector<std::string>& env,
               const std::vector<std::string>& args = {})
      : dir_("serindo-relay-test") {
    namespace fs = std::filesystem;
    fs::create_directories(dir_.path() / "auth");
    fs::copy_file(firebase_key, dir_.path() / "auth" / "firebase.json");
    fs::copy_file(vision_key, dir_.path() / "auth" / "cloudvision.json");
    log_ = (dir_.path() / "relay.err").string();
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {SERINDO_RELAY, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      if (!freopen(log_.c_str(), "w", stderr)) _exit(126);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> a;
      for (auto& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      execv(a[0], a.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (!std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) {
      stop();
      throw std::runtime_error("serindo-relay did not start: \"" + line + "\"; its log: " + log());
    }
    host_ = "127.0.0.1:" + m[1].str();
  }
  ~RelayProcess() { stop(); }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  const std::string& host() const { return host_; }
  std::string log() const {
    std::ifstream in(log_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Images billed so far, by the relay's last Recognize line (0 before one).
  long long units() const {
    const std::string text = log();
    static const std::regex units(R"((\d+) units for (\d+) images so far)");
    long long last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), units); it != std::sregex_iterator(); ++it)
      last = std::stoll((*it)[1].str());
    return last;
  }
  // SIGTERM, and its exit status.
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status_ = status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status_ = status;
  }

 private:
  TempDir dir_;
  std::string log_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string host_;
};

}  // namespace serindo::testsupport
