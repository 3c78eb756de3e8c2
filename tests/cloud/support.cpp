#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace serindo::testsupport {

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void make_key_file(const std::string& out, const std::string& token_uri, const std::string& client_email) {
  std::vector<std::string> argv = {SERINDO_MAKE_SERVICE_ACCOUNT, out, token_uri, "serindo-test"};
  if (!client_email.empty()) argv.push_back(client_email);
  if (run_program(argv) != 0) throw std::runtime_error("make-service-account failed");
}

void set_token_uri(const std::string& key_file, const std::string& token_uri) {
  std::ifstream in(key_file);
  nlohmann::json j = nlohmann::json::parse(in);
  j["token_uri"] = token_uri;
  std::ofstream(key_file) << j.dump(2);
}

EmulatorProcess::EmulatorProcess(const std::string& key_file, const std::vector<std::string>& extra_args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {SERINDO_VISION_EMULATOR, "--key", key_file, "--port", "0"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a crashed test
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  // The first line says where it listens; Tesseract's start takes a moment.
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("vision-emulator did not start: \"" + line + "\"");
  }
  port_ = std::stoi(line.substr(prefix.size()));
}

EmulatorProcess::~EmulatorProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> render_text_png(const std::string& text, const std::string& font_file, int point_size,
                                          bool dark_background, int width, int height) {
  TextPicture p{text,
                font_file,
                point_size,
                width,
                height,
                2,
                dark_background ? "#202020" : "white",
                dark_background ? "#e0e0e0" : "black"};
  return render_text_png(p);
}

std::vector<std::uint8_t> render_text_png(const TextPicture& p) {
  TempDir dir;
  const std::string out = dir.file("line.png");
  const std::string size = std::to_string(p.width) + "x" + std::to_string(p.height);
  // Drawn on a canvas of exactly the capture's size, vertically centred.
  int rc = run_program({"convert", "-size", size, "xc:" + p.background, "-font", p.font_file, "-pointsize",
                        std::to_string(p.point_size), "-fill", p.colour, "-gravity", "west", "-annotate",
                        "+" + std::to_string(p.left) + "+0", p.text, "png:" + out});
  if (rc != 0) throw std::runtime_error("convert could not render \"" + p.text + "\"");
  return read_file(out);
}

}  // namespace serindo::testsupport
