#pragma once

// A few VeDB instances for the server's threads: VeDB is used by one thread at
// a time, so each request leases one for its store calls and gives it back.
//
// Threads: any; the free list is guarded by mutex_, a leased VeDB belongs to
// its lease's thread until the lease ends.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/firestore_client.h"
#include "store/ve_db.h"

namespace serindo::relay {

class StorePool {
 public:
  // Opens `count` VeDB on the key. Throws what VeDB throws.
  StorePool(const cloud::ServiceAccountKey& credentials, const store::StoreOptions& options, int count);

  class Lease {
   public:
    Lease(StorePool& pool, VeDB& db) : pool_(pool), db_(&db) {}
    ~Lease() { pool_.give_back(db_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    VeDB& operator*() const { return *db_; }
    VeDB* operator->() const { return db_; }

   private:
    StorePool& pool_;
    VeDB* db_;
  };

  // Waits until one is free.
  Lease lease();

 private:
  void give_back(VeDB* db);

  std::vector<std::unique_ptr<VeDB>> all_;
  std::mutex mutex_;  // guards free_
  std::condition_variable freed_;
  std::vector<VeDB*> free_;
};

}  // namespace serindo::relay
