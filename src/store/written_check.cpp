/*
 * Reduces a batch of writes to the final fields of each document name and compares them with the
 * documents read back. documents_hold takes that expectation from expected_fields and passes each
 * document's share to document_holds; one absent document or differing field makes the whole
 * answer false.
 */
#include "store/written_check.h"

#include <google/protobuf/util/message_differencer.h>

namespace serindo::store {
namespace v1 = google::firestore::v1;

ExpectedFields expected_fields(const std::vector<v1::Write>& writes) {
  ExpectedFields expected;
  for (const v1::Write& write : writes) {
    if (!write.has_update()) continue;
    // The entry is made even when the update carries no fields, so that document must still be
    // found and exist.
    auto& fields = expected[write.update().name()];
    for (const auto& [name, value] : write.update().fields()) fields[name] = value;
  }
  return expected;
}

bool document_holds(const StoredDocument& document, const std::map<std::string, v1::Value>& fields) {
  if (!document.exists) return false;
  const auto& stored = document.document.fields();
  for (const auto& [name, value] : fields) {
    const auto it = stored.find(name);
    if (it == stored.end() || !google::protobuf::util::MessageDifferencer::Equals(it->second, value)) return false;
  }
  return true;
}

bool documents_hold(const std::vector<v1::Write>& writes, const std::vector<StoredDocument>& stored) {
  std::map<std::string, const StoredDocument*> by_name;
  // The map points into stored, and emplace keeps the first of two documents with one name.
  for (const StoredDocument& document : stored) by_name.emplace(document.document.name(), &document);
  for (const auto& [name, fields] : expected_fields(writes)) {
    const auto it = by_name.find(name);
    if (it == by_name.end() || !document_holds(*it->second, fields)) return false;
  }
  return true;
}

}  // namespace serindo::store
