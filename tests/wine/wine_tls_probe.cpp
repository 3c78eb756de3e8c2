// The Windows build's TLS paths, one request at a time, for the Wine tests
// (wine_tls.py). No roots are given anywhere: what is trusted is
// what the system's certificate stores trust.
//
//   wine_tls_probe roots [OUT_PEM]        the roots the store's channel trusts:
//                                         the system's usable ones and the
//                                         program's own (counts, how long
//                                         reading them took), written as PEM
//                                         to OUT_PEM when given
//   wine_tls_probe store KEY_FILE TARGET  the store's real-service path: a
//                                         guild document from TARGET
//                                         (host:port), over TLS, with a token
//                                         from the key's token_uri
//   wine_tls_probe token KEY_FILE         one access token from the key's
//                                         token_uri (HTTPS through libcurl)
//
// Prints one result line ("roots: ...", "store: missing", "token: ok", or
// "<verb>: failed: <reason>"); exits 0 on success, 1 on failure, 2 on misuse.
// Tokens are never printed.

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "base/server_id.h"
#include "cloud/service_account.h"
#include "cloud/token_source.h"
#include "cloud/trusted_roots.h"
#include "platform/root_certificates.h"
#include "store/firestore_client.h"
#include "store/ve_db.h"

namespace {

using namespace serindo;

int probe_roots(const std::string& out_pem) {
  const auto start = std::chrono::steady_clock::now();
  const auto system = platform::system_root_certificates();
  const auto trusted = cloud::trusted_roots();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (!out_pem.empty()) {
    std::ofstream out(out_pem, std::ios::binary);
    out << trusted.pem;
    if (!out.flush()) {
      std::cout << "roots: failed: cannot write " << out_pem << std::endl;
      return 1;
    }
  }
  std::cout << "roots: " << system.read << " read, " << system.der.size() << " usable, " << system.unreadable
            << " unreadable, " << system.not_for_servers << " not for servers; trusted: " << trusted.system
            << " of the system, " << trusted.carried << " carried, " << trusted.carried_held
            << " carried and in the system's stores, " << trusted.pem.size() << " bytes of PEM in " << took.count()
            << " ms" << (system.problem.empty() ? "" : "; " + system.problem) << std::endl;
  return trusted.system > 0 && trusted.configured ? 0 : 1;
}

int probe_store(const std::string& key_file, const std::string& target) {
  store::StoreOptions options;
  options.emulator_host = "";  // the real-service path, whatever the environment says
  options.service_target = target;
  options.deadline = std::chrono::seconds(15);
  try {
    VeDB db(key_file, options);
    auto result = db.get_odin_guild_info(DiscordServerId::from_number(123456789012345678ULL).value());
    if (result.is_missing()) {
      std::cout << "store: missing" << std::endl;
      return 0;
    }
    std::cout << "store: failed: " << (result.ok() ? std::string("a document was found") : result.error()) << std::endl;
  } catch (const std::exception& e) {
    std::cout << "store: failed: " << e.what() << std::endl;
  }
  return 1;
}

int probe_token(const std::string& key_file) {
  try {
    auto key = cloud::load_service_account_key(key_file);
    auto tokens = cloud::make_service_account_token_source(key, store::kDatastoreScope);
    if (tokens->access_token().empty()) {
      std::cout << "token: failed: an empty token" << std::endl;
      return 1;
    }
    std::cout << "token: ok" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cout << "token: failed: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "roots" && (argc == 2 || argc == 3)) return probe_roots(argc == 3 ? argv[2] : "");
  if (verb == "store" && argc == 4) return probe_store(argv[2], argv[3]);
  if (verb == "token" && argc == 3) return probe_token(argv[2]);
  std::cerr << "usage: wine_tls_probe roots [OUT_PEM] | store KEY_FILE HOST:PORT | token KEY_FILE\n";
  return 2;
}
