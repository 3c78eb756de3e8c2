// serindo-relay: the deployment's server that holds the store's and the
// recognition's keys (auth/firebase.json, auth/cloudvision.json in its working
// folder) and offers the program the calls of relay/relay.proto.

#include <grpcpp/grpcpp.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/logging.h"
#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "relay/server/relay_options.h"
#include "relay/server/relay_service.h"
#include "relay/server/relay_store.h"
#include "relay/server/store_pool.h"

namespace {

using namespace serindo;

constexpr int kMaxServerThreads = 64;

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

int run(const relay::RelayOptions& options, const sigset_t& stop_signals) {
  const std::string store_key_path = "auth/firebase.json";
  const std::string vision_key_path = "auth/cloudvision.json";
  const cloud::ServiceAccountKey store_key = cloud::load_service_account_key(store_key_path);
  const cloud::ServiceAccountKey vision_key = cloud::load_service_account_key(vision_key_path);
  cloud::VisionOptions vision_options;
  vision_options.endpoint = cloud::vision_endpoint_from_environment();
  std::unique_ptr<cloud::VisionClient> vision = cloud::make_vision_client(vision_key, vision_options);

  relay::StorePool pool(store_key, store::StoreOptions{}, options.store_connections);
  relay::RelayStore store(store_key, store::StoreOptions{});
  relay::RelayService service(options, pool, store, *vision);

  grpc::ServerBuilder builder;
  int port = 0;
  builder.AddListeningPort(options.listen, grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&service);
  // A request of the most images of the largest size, and the protocol's
  // framing around them; anything larger is refused before it is read whole.
  const std::size_t most = relay::kMaxImagesPerRequest * (options.max_image_bytes + 64) + 256 * 1024;
  builder.SetMaxReceiveMessageSize(static_cast<int>(most));
  // A bound on the threads serving calls at once (Cloud Run's concurrency
  // bounds the calls an instance is given; this holds without it too).
  grpc::ResourceQuota quota("serindo-relay");
  quota.SetMaxThreads(kMaxServerThreads);
  builder.SetResourceQuota(quota);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || port == 0) {
    LOG_ERROR("relay: cannot listen on {}", options.listen);
    return 1;
  }
  const std::string host = options.listen.substr(0, options.listen.rfind(':'));
  std::printf("listening on %s:%d\n", host.c_str(), port);
  std::fflush(stdout);
  LOG_INFO("relay: listening on {}:{} (packing {}, {} wrong codes per {} s, {} images per guild an hour, kept {} s{})",
           host, port, relay::packing_mode_name(options.packing), options.guess_limit, options.guess_window.count(),
           options.recognition_per_hour, options.cache.count(), options.behind_cloud_run ? ", behind Cloud Run" : "");

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  LOG_INFO("relay: stopping (signal {}); {} units billed for {} images", signal_number,
           service.recognizer().units_total(), service.recognizer().images_total());
  server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(8));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  configure_logging();
  // SIGTERM (Cloud Run's stop) and SIGINT are taken by the main thread alone:
  // blocked before any other thread starts, waited for once the server runs.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::optional<relay::RelayOptions> options;
  try {
    options = relay::parse_relay_options(std::vector<std::string>(argv + 1, argv + argc), environment("PORT"));
  } catch (const relay::OptionsError& e) {
    std::cerr << "serindo-relay: " << e.what() << "\n" << relay::usage();
    return 2;
  }
  if (!options) {
    std::cout << relay::usage();
    return 0;
  }
  try {
    return run(*options, stop_signals);
  } catch (const std::exception& e) {
    LOG_ERROR("relay: cannot start: {}", e.what());
    return 1;
  }
}
