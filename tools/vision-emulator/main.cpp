// vision-emulator: a local server that answers like Google Cloud Vision text
// detection and like Google's OAuth token service, for tests and demos.
// Usage: see README.md next to this file.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/service_account.h"
#include "server.h"

namespace {

constexpr const char* kUsage =
    "usage: vision-emulator --key KEY.json [--key KEY.json...] [--host 127.0.0.1] [--port N]\n"
    "                       [--token-lifetime SECONDS] [--charset game|any] [--tessdata DIR]\n"
    "                       [--latency-ms N] [--readers N] \n"
    "                       [--h2-port N --tls-cert CERT.pem --tls-key KEY.pem]\n"
    "       vision-emulator --read IMAGE... [--charset game|any] [--tessdata DIR]\n"
    "Serves POST /token and POST /v1/images:annotate on a loopback address (127.0.0.1, localhost\n"
    "or ::1), port N (0 or none = a free port). Grants of the given service accounts are honoured.\n"
    "The first line on standard output is \"listening on HOST:PORT\".\n"
    "--latency-ms N holds every answer back N ms (0 to 60000) after it is ready, like a distant service.\n"
    "--readers N reads up to N images of one request side by side (1 to 16, default 16).\n"
    "The port speaks plain HTTP/1.1 with keep-alive. --h2-port N (0 = a free port) serves the same\n"
    "over HTTPS with HTTP/2 only (ALPN h2) with the given certificate and key, a connection's requests\n"
    "side by side; the second line on standard output is then \"h2 listening on HOST:PORT\".\n"
    "GET /v1/emulator:counts answers the connections, annotate requests, images and tokens served.\n"
    "--charset game (the default) reads only the characters of the game's timetable texts.\n"
    "--read prints, for each image, its name, a tab and the text read (line breaks as \\n), and exits.\n";

bool parse_number(const std::string& text, long long min, long long max, long long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}

int usage_error(const std::string& message) {
  std::cerr << "vision-emulator: " << message << "\n" << kUsage;
  return 2;
}

// Tesseract recognises in OpenMP teams of one thread per core, whose threads
// spin while they wait for each other. Beside other busy processes (a parallel
// test run) a team then waits for descheduled members: one request took over
// 30 s instead of 0.1 s. One thread per request reads as fast on an idle
// machine and is not slowed down by load. libgomp reads its thread limit only
// when it is loaded, so without one in the environment the program starts
// itself again with the limit set (same process, arguments and descriptors).
void limit_openmp_to_one_thread(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT")) return;
  setenv("OMP_THREAD_LIMIT", "1", 1);
  execv("/proc/self/exe", argv);
  // Not restarted: it still works, only slower under load.
  std::cerr << "vision-emulator: could not restart with OMP_THREAD_LIMIT=1: " << std::strerror(errno) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  limit_openmp_to_one_thread(argv);
  std::vector<std::string> key_paths;
  std::string tessdata, host = "127.0.0.1", tls_cert, tls_key;
  std::string characters = serindo::vision_emulator::kGameCharacters;
  long long port = 0, lifetime = 3600, latency_ms = 0, readers = 16;
  std::vector<std::string> read_files;
  bool read_mode = false;
  long long h2_port = -1;  // -1: none
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--key") {
      if (!value(v)) return usage_error("--key needs a file");
      key_paths.push_back(v);
    } else if (arg == "--host") {
      // Loopback only: the server hands out tokens to whoever asks with a key.
      if (!value(host) || (host != "127.0.0.1" && host != "localhost" && host != "::1"))
        return usage_error("--host must be a loopback address: 127.0.0.1, localhost or ::1");
    } else if (arg == "--port") {
      if (!value(v) || !parse_number(v, 0, 65535, port)) return usage_error("--port needs a number 0 to 65535");
    } else if (arg == "--token-lifetime") {
      if (!value(v) || !parse_number(v, 1, 86400, lifetime))
        return usage_error("--token-lifetime needs a number of seconds, 1 to 86400");
    } else if (arg == "--latency-ms") {
      if (!value(v) || !parse_number(v, 0, 60000, latency_ms))
        return usage_error("--latency-ms needs a number of milliseconds, 0 to 60000");
    } else if (arg == "--readers") {
      if (!value(v) || !parse_number(v, 1, 16, readers)) return usage_error("--readers needs a number 1 to 16");
    } else if (arg == "--h2-port") {
      if (!value(v) || !parse_number(v, 0, 65535, h2_port)) return usage_error("--h2-port needs a number 0 to 65535");
    } else if (arg == "--tls-cert") {
      if (!value(tls_cert)) return usage_error("--tls-cert needs a PEM file");
    } else if (arg == "--tls-key") {
      if (!value(tls_key)) return usage_error("--tls-key needs a PEM file");
    } else if (arg == "--charset") {
      if (!value(v) || (v != "game" && v != "any")) return usage_error("--charset must be game or any");
      characters = v == "game" ? serindo::vision_emulator::kGameCharacters : "";
    } else if (arg == "--tessdata") {
      if (!value(tessdata)) return usage_error("--tessdata needs a folder");
    } else if (arg == "--read") {
      read_mode = true;
    } else if (read_mode && !arg.starts_with("--")) {
      read_files.push_back(arg);
    } else {
      return usage_error("unknown argument \"" + arg + "\"");
    }
  }

  try {
    if (read_mode) {
      if (read_files.empty()) return usage_error("--read needs at least one image");
      serindo::vision_emulator::TextReader reader(tessdata, "kor", characters);
      int failures = 0;
      for (const auto& file : read_files) {
        cv::Mat image = cv::imread(file, cv::IMREAD_UNCHANGED);
        if (image.empty()) {
          std::cerr << "vision-emulator: cannot read the image \"" << file << "\"\n";
          ++failures;
          continue;
        }
        std::string text = reader.read(image).text;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
          text.replace(at, 1, "\\n");
        std::cout << file << "\t" << text << "\n";
        if (const char* dir = std::getenv("VISION_EMULATOR_SAVE_PREPARED")) {
          auto lines = serindo::vision_emulator::prepare_for_reading(image);
          for (std::size_t i = 0; i < lines.size(); ++i)
            cv::imwrite(
                std::string(dir) + "/" + std::filesystem::path(file).stem().string() + "-" + std::to_string(i) + ".png",
                lines[i].picture);
        }
      }
      return failures ? 1 : 0;
    }

    if (key_paths.empty()) return usage_error("--key is required");
    serindo::vision_emulator::ServerOptions options;
    for (const auto& path : key_paths) options.keys.push_back(serindo::cloud::load_service_account_key(path));
    options.token_lifetime = std::chrono::seconds(lifetime);
    options.tessdata_dir = tessdata;
    options.characters = characters;
    options.latency = std::chrono::milliseconds(latency_ms);
    options.max_readers = static_cast<std::size_t>(readers);
    if ((h2_port >= 0) != (!tls_cert.empty() && !tls_key.empty()))
      return usage_error("--h2-port, --tls-cert and --tls-key go together");
    options.tls_cert = tls_cert;
    options.tls_key = tls_key;

    // SIGINT and SIGTERM end the server cleanly; a thread waits for them so no
    // work is done inside a signal handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    serindo::vision_emulator::Server server(std::move(options));
    const int bound = server.bind(host, static_cast<int>(port));
    std::cout << "listening on " << (host == "::1" ? "[::1]" : host) << ":" << bound << std::endl;
    if (h2_port >= 0)
      std::cout << "h2 listening on " << (host == "::1" ? "[::1]" : host) << ":"
                << server.bind_h2(host, static_cast<int>(h2_port)) << std::endl;

    std::thread waiter([&] {
      int signal = 0;
      sigwait(&stop_signals, &signal);
      server.stop();
    });
    waiter.detach();
    server.serve();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vision-emulator: " << e.what() << "\n";
    return 1;
  }
}
