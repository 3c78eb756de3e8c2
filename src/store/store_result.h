#pragma once

// What one operation of the store (VeDB) gives back: the value it read, or why
// there is none. A document that does not exist is told apart from a store
// that could not be reached, so that a guild whose registration cannot be read
// right now is not taken for a guild that never registered.
//
// Threads: any thread; a plain value.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace serindo {

enum class StoreOutcome {
  ok,           // done; a read found its document (and the field it wanted)
  missing,      // a read: the document does not exist
  unreachable,  // not done now, through every repetition (store/retry.h): UNAVAILABLE, DEADLINE_EXCEEDED,
                // ABORTED, RESOURCE_EXHAUSTED; the same request may succeed later
  failed,       // every other failure: the store refused the request, or its answer cannot be used
};

template <typename T = std::monostate>
class StoreResult {
 public:
  static StoreResult found(T value) { return StoreResult(StoreOutcome::ok, std::move(value), {}); }
  static StoreResult done() requires std::is_same_v<T, std::monostate> { return found({}); }
  static StoreResult missing() { return StoreResult(StoreOutcome::missing, std::nullopt, {}); }
  static StoreResult unreachable(std::string error) {
    return StoreResult(StoreOutcome::unreachable, std::nullopt, std::move(error));
  }
  static StoreResult failed(std::string error) {
    return StoreResult(StoreOutcome::failed, std::nullopt, std::move(error));
  }

  StoreOutcome outcome() const { return outcome_; }
  bool ok() const { return outcome_ == StoreOutcome::ok; }
  bool is_missing() const { return outcome_ == StoreOutcome::missing; }
  bool is_unreachable() const { return outcome_ == StoreOutcome::unreachable; }
  explicit operator bool() const { return ok(); }

  // The value; present exactly when ok().
  const std::optional<T>& value() const { return value_; }
  std::optional<T>& value() { return value_; }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

  // The failure's description ("UNAVAILABLE: failed to connect to ...") when
  // the store was unreachable or the operation failed; empty otherwise.
  const std::string& error() const { return error_; }

 private:
  StoreResult(StoreOutcome outcome, std::optional<T> value, std::string error)
      : outcome_(outcome), value_(std::move(value)), error_(std::move(error)) {}

  StoreOutcome outcome_;
  std::optional<T> value_;
  std::string error_;
};

// The result of a write: nothing to give back but the outcome.
using StoreWrite = StoreResult<>;

}  // namespace serindo
