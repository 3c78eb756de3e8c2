#pragma once

// Helpers for the cloud tests: stand-in key files, a vision-emulator child
// process and rendered lines of Korean text (temporary folders:
// support/temp_dir.h).

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace serindo::testsupport {

// Runs a program (no shell) and returns its exit status; -1 if it could not run.
int run_program(const std::vector<std::string>& argv);

// Writes a stand-in service-account key with a fresh RSA key.
void make_key_file(const std::string& out, const std::string& token_uri = "https://oauth2.googleapis.com/token",
                   const std::string& client_email = "");

// Rewrites a key file's "token_uri".
void set_token_uri(const std::string& key_file, const std::string& token_uri);

// The vision-emulator, started on a free loopback port with the given key,
// stopped (and waited for) at destruction, and killed with the test process.
class EmulatorProcess {
 public:
  explicit EmulatorProcess(const std::string& key_file, const std::vector<std::string>& extra_args = {});
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  int port() const { return port_; }
  std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string base_url() const { return "http://" + host_port(); }
  std::string token_url() const { return base_url() + "/token"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A PNG of one line of text in a Nanum font, left-aligned in a width x height
// capture, light text on dark (or dark on light).
std::vector<std::uint8_t> render_text_png(const std::string& text, const std::string& font_file, int point_size,
                                          bool dark_background, int width = 194, int height = 29);
// The same with any colours (ImageMagick colour names such as "rgb(20,20,20)")
// and the text's distance from the left edge.
struct TextPicture {
  std::string text, font_file;
  int point_size = 16, width = 194, height = 29, left = 2;
  std::string background = "#202020", colour = "#e0e0e0";
};
std::vector<std::uint8_t> render_text_png(const TextPicture& picture);
std::vector<std::uint8_t> read_file(const std::string& path);

inline constexpr const char* kNanumGothic = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
inline constexpr const char* kNanumBarunGothic = "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf";

}  // namespace serindo::testsupport
