/*
 * Keeps the relay's wrong-code slots and hourly image counts as Firestore documents, and reads
 * single fields of others. held, take and give_back agree through slot_id: a slot is occupied
 * while a document of that name exists, so take creates it and give_back deletes it. These calls
 * and the count's increment go straight to the gRPC stub with a context filled by prepare, while
 * read_field goes through documents_ under mutex_. A stub call that fails throws, except when take
 * finds its slot occupied.
 */
#include "relay/server/relay_store.h"

#include "store/names.h"
#include "store/value_codec.h"

namespace serindo::relay {
namespace v1f = google::firestore::v1;
namespace {

// Splits the time since 1970 into whole seconds and a rest in nanoseconds: 1.5 s gives seconds 1
// and nanos 500000000.
google::protobuf::Timestamp timestamp_of(SystemClock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  google::protobuf::Timestamp out;
  out.set_seconds(ns / 1'000'000'000);
  out.set_nanos(static_cast<int>(ns % 1'000'000'000));
  return out;
}

// The way back from timestamp_of, cut to the clock's own tick where that is coarser than a
// nanosecond.
SystemClock::time_point time_of(const google::protobuf::Timestamp& t) {
  return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
      std::chrono::seconds(t.seconds()) + std::chrono::nanoseconds(t.nanos())));
}

// Key "abc", window 7 and slot 2 give "abc-7-2". Slots already stored are found by this form, so
// changing it would make them look free.
std::string slot_id(const std::string& key, long long window, int slot) {
  return key + "-" + std::to_string(window) + "-" + std::to_string(slot);
}

}  // namespace

// The members are built in the header's order, which matters here: stub_ needs the channel of
// app_, and documents_ is made from *app_.
RelayStore::RelayStore(const cloud::ServiceAccountKey& key, const store::StoreOptions& options)
    : app_(store::FirestoreApp::initialize(key, options)),
      stub_(v1f::Firestore::NewStub(app_->channel())),
      documents_(std::make_unique<store::FirestoreClient>(*app_)) {}

RelayStore::~RelayStore() = default;

// Wants a fresh context just before its call: the deadline is a point in time counted from now,
// and a gRPC context serves a single call.
void RelayStore::prepare(grpc::ClientContext& context) const {
  context.set_deadline(std::chrono::system_clock::now() + app_->deadline());
  if (app_->uses_emulator()) context.AddMetadata("authorization", "Bearer owner");
  context.AddMetadata("google-cloud-resource-prefix", app_->database_name());
  // The name becomes the value of a key=value pair, so it is percent-encoded first.
  context.AddMetadata("x-goog-request-params", "database=" + store::percent_encode_param(app_->database_name()));
}

std::string RelayStore::document_name(const std::string& relative) const {
  return app_->documents_root() + "/" + relative;
}

// Three outcomes: `missing` set when there is no document, neither member set when the document
// lacks the field, `value` set otherwise. A field that cannot be converted throws with the
// document's path in front.
RelayStore::Field RelayStore::read_field(const std::string& document_path, const std::string& field) {
  std::optional<Value> fields;
  {
    // Held for the fetch alone; the conversion below works on this call's local value.
    std::lock_guard lock(mutex_);
    fields = documents_->get_document(document_path);
  }
  Field out;
  if (!fields) {
    out.missing = true;
    return out;
  }
  const auto it = fields->find(field);
  if (it == fields->end()) return out;
  v1f::Value value;
  try {
    store::to_store_value(*it, value, field);
  } catch (const store::ValueError& e) {
    throw store::StoreError(document_path + ": " + e.what());
  }
  out.value = std::move(value);
  return out;
}

// Asks for each possible slot of the given window and the one before by name, so claims made just
// before a window began are seen too. Window 7 with limit 3 asks for six documents: slots 0 to 2
// of windows 6 and 7.
std::vector<GuessClaim> RelayStore::held(const std::string& key, long long window, int limit) {
  v1f::BatchGetDocumentsRequest request;
  request.set_database(app_->database_name());
  // Answers may arrive in another order than asked, so each is matched to its window and slot by
  // document name.
  std::map<std::string, std::pair<long long, int>> slot_of;
  for (long long w = window - 1; w <= window; ++w)
    for (int slot = 0; slot < limit; ++slot) {
      const std::string name = document_name(std::string(kCOL_RELAY_GUESS_COUNT) + "/" + slot_id(key, w, slot));
      request.add_documents(name);
      slot_of[name] = {w, slot};
    }
  grpc::ClientContext context;
  prepare(context);
  auto reader = stub_->BatchGetDocuments(&context, request);
  std::vector<GuessClaim> out;
  v1f::BatchGetDocumentsResponse response;
  while (reader->Read(&response)) {
    // A document that does not exist is answered without `found`: that slot is free and stays out
    // of the list.
    if (!response.has_found()) continue;
    const auto place = slot_of.find(response.found().name());
    if (place == slot_of.end()) continue;
    GuessClaim claim{place->second.first, place->second.second, {}};
    const auto& fields = response.found().fields();
    // A slot without its time counts as taken now (never as free).
    const auto at = fields.find("at");
    claim.at = at != fields.end() && at->second.has_timestamp_value() ? time_of(at->second.timestamp_value())
                                                                      : SystemClock::now();
    out.push_back(claim);
  }
  // Read also ends when the stream breaks. Only the final status tells, and a partial list would
  // make occupied slots look free.
  const grpc::Status status = reader->Finish();
  if (!status.ok()) throw store::status_error(status, app_->target());
  return out;
}

// Shared by give_back and add_recognition, for which any status but OK is an error. take makes its
// own call because two of the failures are answers there.
v1f::CommitResponse RelayStore::commit(const v1f::CommitRequest& request) {
  grpc::ClientContext context;
  prepare(context);
  v1f::CommitResponse response;
  const grpc::Status status = stub_->Commit(&context, request, &response);
  if (!status.ok()) throw store::status_error(status, app_->target());
  return response;
}

bool RelayStore::take(const std::string& key, const GuessClaim& claim, SystemClock::time_point expire) {
  v1f::CommitRequest request;
  request.set_database(app_->database_name());
  v1f::Write& write = *request.add_writes();
  auto& doc = *write.mutable_update();
  doc.set_name(document_name(std::string(kCOL_RELAY_GUESS_COUNT) + "/" + slot_id(key, claim.window, claim.slot)));
  *(*doc.mutable_fields())["at"].mutable_timestamp_value() = timestamp_of(claim.at);
  *(*doc.mutable_fields())["expireAt"].mutable_timestamp_value() = timestamp_of(expire);
  // Makes the write a claim: the service creates the document only if none exists, so of two
  // callers racing for one slot a single one gets true.
  write.mutable_current_document()->set_exists(false);
  grpc::ClientContext context;
  prepare(context);
  v1f::CommitResponse response;
  const grpc::Status status = stub_->Commit(&context, request, &response);
  if (status.error_code() == grpc::StatusCode::ALREADY_EXISTS) return false;
  // The real service answers a failed precondition for a document that exists.
  if (status.error_code() == grpc::StatusCode::FAILED_PRECONDITION) return false;
  if (!status.ok()) throw store::status_error(status, app_->target());
  return true;
}

// Carries no precondition, so deleting a slot that is already gone counts as success.
void RelayStore::give_back(const std::string& key, long long window, int slot) {
  v1f::CommitRequest request;
  request.set_database(app_->database_name());
  request.add_writes()->set_delete_(
      document_name(std::string(kCOL_RELAY_GUESS_COUNT) + "/" + slot_id(key, window, slot)));
  commit(request);
}

// Counts per guild and whole hour since 1970: 01:30 UTC on 1970-01-02 falls in hour 25. The expiry
// two hours from now lies past the end of that hour, whatever the minute.
long long RelayStore::add_recognition(const std::string& guild_id, int images, SystemClock::time_point now) {
  const long long hour = std::chrono::duration_cast<std::chrono::hours>(now.time_since_epoch()).count();
  const std::string relative = std::string(kCOL_RELAY_RECOGNITION_COUNT) + "/" + guild_id + "-" + std::to_string(hour);
  v1f::CommitRequest request;
  request.set_database(app_->database_name());
  v1f::Write& write = *request.add_writes();
  auto& doc = *write.mutable_update();
  doc.set_name(document_name(relative));
  *(*doc.mutable_fields())["expireAt"].mutable_timestamp_value() = timestamp_of(now + std::chrono::hours(2));
  // Limits the update to expireAt. Without the mask the write would replace the whole document and
  // drop the images counted so far.
  write.mutable_update_mask()->add_field_paths("expireAt");
  // The service adds by itself, so parallel requests lose no images: a stored 5 and images 3 give
  // 8. A missing field counts as 0.
  auto& increment = *write.add_update_transforms();
  increment.set_field_path("images");
  increment.mutable_increment()->set_integer_value(images);
  const v1f::CommitResponse response = commit(request);
  // The service answers the value after the increment; an emulator that does
  // not is read back (a later count, never an earlier one).
  if (response.write_results_size() == 1 && response.write_results(0).transform_results_size() == 1 &&
      response.write_results(0).transform_results(0).has_integer_value())
    return response.write_results(0).transform_results(0).integer_value();
  // read_field takes the path below the documents root, not the full name the write used.
  const Field count = read_field(relative, "images");
  if (count.value && count.value->has_integer_value()) return count.value->integer_value();
  throw store::StoreError(relative + ": the count of images cannot be read");
}

}  // namespace serindo::relay
