/*
 * Turns the JSON body of a text detection answer into one optional text per image, or into one
 * text with word boxes, and throws VisionError for the shapes it refuses. Both public functions go
 * through parse_answer, which checks the outer object and hands back its list of responses, and
 * then through read_image, which reads one entry. The word reader relies on read_image having
 * already proved the annotation list non-empty.
 */
#include "cloud/vision_answer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cloud/http_client.h"
#include "shared/bounded_json.h"

namespace serindo::cloud {
namespace {

// Returns the error instead of throwing it, so the throw stands at the call and the end of that
// branch is plain there.
VisionError malformed(const std::string& where, const std::string& what) {
  return VisionError(where + ": malformed answer: " + what);
}

// Gives the entry's full text, or nullopt when the list of annotations is absent or empty, which
// means an image without text rather than a failure. An "error" member is looked at first, so it
// wins even if annotations are there too.
std::optional<std::string> read_image(const std::string& where, const nlohmann::json& image) {
  if (!image.is_object()) throw malformed(where, "no \"responses\" entry for the image");
  if (auto err = image.find("error"); err != image.end()) {
    std::string text = service_error_text(*err);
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
  if (!first.is_object() || description == first.end() || !description->is_string())
    throw malformed(where, "the first text annotation has no \"description\" text");
  return description->get<std::string>();
}

nlohmann::json parse_answer(const std::string& where, const std::string& body, std::size_t count) {
  nlohmann::json j;
  try {
    j = parse_bounded_json<nlohmann::json>(body, "the answer");
  } catch (const JsonReadError& e) {
    throw VisionError(where + ": " + e.what());
  }
  if (!j.is_object()) throw malformed(where, "not a JSON object");
  auto responses = j.find("responses");
  // More entries than asked for are accepted and ignored; fewer are refused, which lets callers
  // index from 0 to count - 1 without a check.
  if (responses == j.end() || !responses->is_array() || responses->size() < count)
    throw malformed(where, "no \"responses\" entry for the image");
  return std::move(*responses);
}

int coordinate(const std::string& where, const nlohmann::json& vertex, const char* axis) {
  auto it = vertex.find(axis);
  if (it == vertex.end()) return 0;
  if (!it->is_number()) throw malformed(where, "a vertex coordinate is not a number");
  const double v = it->get<double>();
  // Tested before the cast, because converting a double outside int's range is undefined.
  // Fractions are then cut toward zero: 12.9 becomes 12.
  if (!(v > -1e7 && v < 1e7)) throw malformed(where, "a vertex coordinate is out of range");
  return static_cast<int>(v);
}

}  // namespace

WordAnswer read_vision_words(const std::string& where, const std::string& body) {
  const nlohmann::json responses = parse_answer(where, body, 1);
  WordAnswer out;
  out.text = read_image(where, responses[0]);
  if (!out.text) return out;
  const auto& annotations = responses[0]["textAnnotations"];
  // Entry 0 is the full text already taken by read_image, so the words start at 1.
  for (std::size_t i = 1; i < annotations.size(); ++i) {
    const auto& entry = annotations[i];
    if (!entry.is_object()) throw malformed(where, "a text annotation is not an object");
    auto description = entry.find("description");
    auto poly = entry.find("boundingPoly");
    if (description == entry.end() || !description->is_string()) throw malformed(where, "a word has no text");
    if (poly == entry.end() || !poly->is_object()) throw malformed(where, "a word has no \"boundingPoly\"");
    auto vertices = poly->find("vertices");
    if (vertices == poly->end() || !vertices->is_array() || vertices->empty())
      throw malformed(where, "a word's \"boundingPoly\" has no vertices");
    TextWord word;
    word.text = description->get<std::string>();
    // The first vertex seeds the box; starting from zeros would pull left and top to 0. Vertices
    // (10,5), (50,5), (50,20) and (10,20) give left 10, right 50, top 5, bottom 20.
    bool first = true;
    for (const auto& vertex : *vertices) {
      if (!vertex.is_object()) throw malformed(where, "a vertex is not an object");
      const int x = coordinate(where, vertex, "x"), y = coordinate(where, vertex, "y");
      word.left = first ? x : std::min(word.left, x);
      word.right = first ? x : std::max(word.right, x);
      word.top = first ? y : std::min(word.top, y);
      word.bottom = first ? y : std::max(word.bottom, y);
      first = false;
    }
    out.words.push_back(std::move(word));
  }
  return out;
}

std::vector<std::optional<std::string>> read_vision_answer(const std::string& where, const std::string& body,
                                                           std::size_t count) {
  const nlohmann::json responses = parse_answer(where, body, count);
  std::vector<std::optional<std::string>> texts;
  texts.reserve(count);
  // An entry that throws ends the loop, so one image's error discards the texts of the whole
  // request.
  for (std::size_t i = 0; i < count; ++i) texts.push_back(read_image(where, responses[i]));
  return texts;
}

}  // namespace serindo::cloud
