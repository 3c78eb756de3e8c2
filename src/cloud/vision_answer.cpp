/*
 * Turns the body of an annotate answer into one optional text per image, or throws VisionError.
 * read_vision_answer parses the body and checks its outer shape, then read_image takes the entries
 * in order. The first entry refused ends the whole call, and the texts already read are lost with
 * it.
 */
#include "cloud/vision_answer.h"

#include <nlohmann/json.hpp>

#include "cloud/http_client.h"
#include "shared/bounded_json.h"

namespace serindo::cloud {
namespace {

VisionError malformed(const std::string& where, const std::string& what) {
  return VisionError(where + ": malformed answer: " + what);
}

std::optional<std::string> read_image(const std::string& where, const nlohmann::json& image) {
  if (!image.is_object()) throw malformed(where, "no \"responses\" entry for the image");
  // Looked at before the annotations, so an entry holding both an error and text is refused.
  if (auto err = image.find("error"); err != image.end()) {
    std::string text = service_error_text(*err);
    // An integer code of 7 puts "code 7: " before the service's text; without one the text stands
    // alone.
    if (err->is_object())
      if (auto code = err->find("code"); code != err->end() && code->is_number_integer())
        text = "code " + std::to_string(code->get<long long>()) + ": " + text;
    throw VisionError(where + ": the service could not read the image: " + text);
  }
  auto annotations = image.find("textAnnotations");
  if (annotations == image.end()) return std::nullopt;
  if (!annotations->is_array()) throw malformed(where, "\"textAnnotations\" is not a list");
  if (annotations->empty()) return std::nullopt;
  const auto& first = (*annotations)[0];
  auto description = first.is_object() ? first.find("description") : first.end();
  // The object test comes first, so description is dereferenced only when it points at a real
  // member.
  if (!first.is_object() || description == first.end() || !description->is_string())
    throw malformed(where, "the first text annotation has no \"description\" text");
  return description->get<std::string>();
}

}  // namespace

std::vector<std::optional<std::string>> read_vision_answer(const std::string& where, const std::string& body,
                                                           std::size_t count) {
  nlohmann::json j;
  try {
    j = parse_bounded_json<nlohmann::json>(body, "the answer");
  } catch (const JsonReadError& e) {
    throw VisionError(where + ": " + e.what());
  }
  if (!j.is_object()) throw malformed(where, "not a JSON object");
  auto responses = j.find("responses");
  // Surplus entries are ignored; too few are refused, which keeps the index in the loop below
  // inside the array.
  if (responses == j.end() || !responses->is_array() || responses->size() < count)
    throw malformed(where, "no \"responses\" entry for the image");
  std::vector<std::optional<std::string>> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) texts.push_back(read_image(where, (*responses)[i]));
  return texts;
}

}  // namespace serindo::cloud
