// Stands in for firestore.googleapis.com on this machine, for the Windows
// program under Wine: TLS with the given certificate, every document missing,
// every commit accepted.
//
//   firestore_tls_stand_in CERT_PEM KEY_PEM
//
// Listens on 127.0.0.1 (a free port), prints "port N" once it listens and a
// line "call METHOD bearer|none" for each call (whether it carried a bearer
// token; the token itself is not printed), and ends when its standard input
// closes.

#include <grpcpp/grpcpp.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "google/firestore/v1/firestore.grpc.pb.h"

namespace {

namespace v1 = google::firestore::v1;

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StandIn final : public v1::Firestore::Service {
 public:
  grpc::Status BatchGetDocuments(grpc::ServerContext* context, const v1::BatchGetDocumentsRequest* request,
                                 grpc::ServerWriter<v1::BatchGetDocumentsResponse>* writer) override {
    report("BatchGetDocuments", *context);
    for (const auto& name : request->documents()) {
      v1::BatchGetDocumentsResponse response;
      response.set_missing(name);
      writer->Write(response);
    }
    return grpc::Status::OK;
  }
  grpc::Status Commit(grpc::ServerContext* context, const v1::CommitRequest*, v1::CommitResponse*) override {
    report("Commit", *context);
    return grpc::Status::OK;
  }

 private:
  void report(const char* method, const grpc::ServerContext& context) {
    bool bearer = false;
    for (auto [it, end] = context.client_metadata().equal_range("authorization"); it != end; ++it)
      bearer = bearer || std::string(it->second.data(), it->second.size()).rfind("Bearer ", 0) == 0;
    std::lock_guard lock(out_mutex_);
    std::cout << "call " << method << (bearer ? " bearer" : " none") << std::endl;
  }

  std::mutex out_mutex_;  // guards std::cout (handlers run on gRPC's threads)
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: firestore_tls_stand_in CERT_PEM KEY_PEM\n";
    return 2;
  }
  try {
    grpc::SslServerCredentialsOptions tls;
    tls.pem_key_cert_pairs.push_back({read_file(argv[2]), read_file(argv[1])});
    StandIn service;
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &port);
    builder.RegisterService(&service);
    auto server = builder.BuildAndStart();
    if (!server || port == 0) {
      std::cerr << "firestore_tls_stand_in: cannot listen on 127.0.0.1\n";
      return 1;
    }
    std::cout << "port " << port << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server->Shutdown();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "firestore_tls_stand_in: " << e.what() << "\n";
    return 1;
  }
}
