/*
 * Lends out a fixed set of VeDB: all_ owns them, free_ lists those not leased, and a Lease's
 * destructor returns its one through give_back, waking a waiter.
 */
#include "relay/server/store_pool.h"

namespace serindo::relay {

StorePool::StorePool(const cloud::ServiceAccountKey& credentials, const store::StoreOptions& options, int count) {
  for (int i = 0; i < count; ++i) {
    all_.push_back(std::make_unique<VeDB>(credentials, options));
    free_.push_back(all_.back().get());
  }
}

StorePool::Lease StorePool::lease() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !free_.empty(); });
  VeDB* db = free_.back();
  free_.pop_back();
  return Lease(*this, *db);
}

void StorePool::give_back(VeDB* db) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(db);
  }
  // One instance came back, so one waiter is enough.
  freed_.notify_one();
}

}  // namespace serindo::relay
