#pragma once

// Test support: a private Firestore emulator (tools/firestore/emulator.js) on
// a free loopback port, and the admin client's view of it (seed.js, dump.js).
// Any test may link serindo::test_firestore and use it.
//
// Threads: one test thread uses an instance; nothing here is shared.

#include <sys/types.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/value.h"

namespace serindo::testsupport {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FirestoreEmulator {
 public:
  // Starts the emulator and waits until it listens. Throws ToolError.
  FirestoreEmulator();
  ~FirestoreEmulator();  // stops it
  FirestoreEmulator(const FirestoreEmulator&) = delete;
  FirestoreEmulator& operator=(const FirestoreEmulator&) = delete;

  // "127.0.0.1:<port>", the value for FIRESTORE_EMULATOR_HOST.
  const std::string& host() const { return host_; }
  bool running() const { return pid_ > 0; }
  // Stops the emulator now (idempotent).
  void stop();

  // seed.js: a JSON mapping from document path to fields (null deletes).
  void seed(const Value& documents, bool merge = false, const std::string& project = "serindo-test") const;
  // dump.js: a document's fields (null when missing) or a collection's
  // {id: fields}; with kinds, Firestore's typed form of every value.
  Value dump(const std::string& path, bool kinds = false, const std::string& project = "serindo-test") const;

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string host_;
};

// A relay between a client and the emulator (tests/support/tcp_relay.py) that
// can take the store away for a while: cut every connection and close its
// port, now or at the Nth request a client starts from now on.
class StoreRelay {
 public:
  // Starts the relay in front of `target` ("host:port"). Throws ToolError.
  explicit StoreRelay(const std::string& target);
  ~StoreRelay();  // stops it
  StoreRelay(const StoreRelay&) = delete;
  StoreRelay& operator=(const StoreRelay&) = delete;

  // "127.0.0.1:<port>": where the client is to connect.
  const std::string& host() const { return host_; }
  // Sends one command (see the script) and returns its "ok ..." answer.
  std::string command(const std::string& line);
  // Waits for a line the relay prints on its own ("cut at request 1").
  std::string wait_line(const std::string& prefix, std::chrono::seconds limit = std::chrono::seconds(60));

 private:
  // Reads what the relay printed so far into lines_ (waits until `end`).
  void read_more(std::chrono::steady_clock::time_point end);
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffered_;            // a line not yet ended
  std::vector<std::string> lines_;  // lines not yet taken, oldest first
  std::string host_;
};

// Runs a program with extra environment entries and the given standard input,
// returning its standard output. Throws ToolError on a non-zero exit or when
// it runs longer than `limit`.
std::string run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                        const std::string& input, std::chrono::seconds limit = std::chrono::seconds(60));

// A fresh stand-in service-account key file in `dir`
// (tests/support/make-service-account); returns its path.
std::string make_service_account(const std::string& dir, const std::string& project = "serindo-test");

}  // namespace serindo::testsupport
