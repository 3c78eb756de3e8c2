#include "annotate.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "base/base64.h"

namespace serindo::vision_emulator {
namespace {

using nlohmann::json;

// The refusal message in annotate() spells this number out, so change both together.
constexpr std::size_t kMaxImagesPerRequest = 16;
constexpr long long kMaxPixels = 75'000'000;  // the service's own limit for one image
constexpr int kInvalidArgument = 3;           // google.rpc.Code

// Several HTTP statuses may share one name, and an unlisted one such as 500 falls through to
// INTERNAL.
const char* status_name(int http_status) {
  switch (http_status) {
    case 400:
      return "INVALID_ARGUMENT";
    case 401:
      return "UNAUTHENTICATED";
    case 403:
      return "PERMISSION_DENIED";
    case 404:
      return "NOT_FOUND";
    case 413:
      return "INVALID_ARGUMENT";
    default:
      return "INTERNAL";
  }
}

// Error for a single image, placed inside a 200 answer. Its code is the RPC number, whereas
// error_body() puts the HTTP status there.
json image_error(const std::string& message) { return {{"error", {{"code", kInvalidArgument}, {"message", message}}}}; }

// Width and height from a PNG's header, to refuse an oversized picture before
// decoding allocates it. Absent for data that is not a PNG.
std::optional<std::pair<long long, long long>> png_size(const std::vector<std::uint8_t>& data) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Width and height are big-endian at bytes 16 to 23, so 24 bytes are the least that can be read.
  if (data.size() < 24 || !std::equal(signature, signature + 8, data.begin())) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    // The top byte is widened before the shift; as an int, a byte of 0x80 or more would reach the
    // sign bit.
    return (static_cast<long long>(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
  };
  return std::make_pair(be32(16), be32(20));
}

json read_image(const std::vector<std::uint8_t>& bytes, ReaderPool& readers) {
  if (auto size = png_size(bytes); size && size->first * size->second > kMaxPixels)
    return image_error("Image is too large.");
  cv::Mat image;
  try {
    image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    image.release();
  }
  if (image.empty()) return image_error("Bad image data.");
  if (static_cast<long long>(image.cols) * image.rows > kMaxPixels) return image_error("Image is too large.");
  if (image.depth() != CV_8U && image.depth() != CV_16U) return image_error("Bad image data.");

  ReadResult read;
  try {
    read = readers.read(image);
  } catch (const std::exception&) {  // a picture the reader cannot take (odd channels, sizes)
    return image_error("Bad image data.");
  }
  if (read.text.empty()) return json::object();

  auto poly = [](const cv::Rect& r) {
    return json{{"vertices", json::array({{{"x", r.x}, {"y", r.y}},
                                          {{"x", r.x + r.width}, {"y", r.y}},
                                          {{"x", r.x + r.width}, {"y", r.y + r.height}},
                                          {{"x", r.x}, {"y", r.y + r.height}}})}};
  };
  cv::Rect whole;
  for (const auto& w : read.lines) whole = whole.area() == 0 ? w.box : (whole | w.box);
  json annotations = json::array();
  annotations.push_back({{"locale", "ko"}, {"description", read.text}, {"boundingPoly", poly(whole)}});
  // As the service answers: the whole text first, then every word with its box.
  for (const auto& w : read.words) annotations.push_back({{"description", w.text}, {"boundingPoly", poly(w.box)}});
  return {{"textAnnotations", annotations}, {"fullTextAnnotation", {{"text", read.text + "\n"}}}};
}

}  // namespace

std::string error_body(int http_status, const std::string& message) {
  // This dump is strict and throws on invalid UTF-8, so the message has to be valid UTF-8.
  return json{{"error", {{"code", http_status}, {"message", message}, {"status", status_name(http_status)}}}}.dump();
}

Answer annotate(const std::string& request_body, ReaderPool& readers) {
  auto bad = [](const std::string& message) { return Answer{400, error_body(400, message)}; };
  // Without exceptions, a syntax error yields a discarded value, which the next line tests.
  json request = json::parse(request_body, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) return bad("Invalid JSON payload received.");
  if (!request.is_object()) return bad("Invalid JSON payload received. The request must be an object.");
  auto requests = request.find("requests");
  if (requests == request.end() || !requests->is_array() || requests->empty())
    return bad("Invalid JSON payload received. \"requests\" must be a non-empty list.");
  if (requests->size() > kMaxImagesPerRequest) return bad("At most 16 images are allowed in one request.");

  // Check the whole request before reading anything, as the service does.
  std::vector<std::vector<std::uint8_t>> images(requests->size());
  // An empty refusal means that the image of the same index is to be read.
  std::vector<std::string> refusals(requests->size());
  for (std::size_t i = 0; i < requests->size(); ++i) {
    const json& r = (*requests)[i];
    const std::string at = "requests[" + std::to_string(i) + "]";
    if (!r.is_object()) return bad("Invalid value at '" + at + "': must be an object.");
    auto image = r.find("image");
    if (image != r.end() && !image->is_object()) return bad("Invalid value at '" + at + ".image': must be an object.");
    auto features = r.find("features");
    if (features != r.end() && !features->is_array())
      return bad("Invalid value at '" + at + ".features': must be a list.");

    bool wants_text = false;
    if (features != r.end())
      for (const json& f : *features) {
        if (!f.is_object() || !f.contains("type") || !f["type"].is_string())
          return bad("Invalid value at '" + at + ".features': every feature needs a \"type\".");
        const auto type = f["type"].get<std::string>();
        if (type == "TEXT_DETECTION" || type == "DOCUMENT_TEXT_DETECTION") wants_text = true;
      }
    // Features are judged before the image, so content is decoded only for entries that ask for
    // text. If content and source are both present, content is used.
    if (features == r.end() || features->empty()) {
      refusals[i] = "No feature requested.";
    } else if (!wants_text) {
      refusals[i] = "This server answers TEXT_DETECTION and DOCUMENT_TEXT_DETECTION only.";
    } else if (image == r.end()) {
      refusals[i] = "No image provided.";
    } else if (auto content = image->find("content"); content != image->end()) {
      if (!content->is_string()) return bad("Invalid value at '" + at + ".image.content' (TYPE_BYTES).");
      auto bytes = base64_decode(content->get_ref<const std::string&>());
      if (!bytes) return bad("Invalid value at '" + at + ".image.content' (TYPE_BYTES), Base64 decoding failed.");
      if (bytes->empty()) refusals[i] = "No image provided.";
      images[i] = std::move(*bytes);
    } else if (image->contains("source")) {
      refusals[i] = "image.source is not served here; send the bytes in image.content.";
    } else {
      refusals[i] = "No image provided.";
    }
  }

  std::vector<json> answers(images.size());
  // Each task writes only its own element, so no lock is needed. The catch keeps a failure in the
  // answer of its own image. The call must not return before all tasks are done, because the
  // answers are moved out right after it.
  ReaderPool::for_each_parallel(images.size(), [&](std::size_t i) {
    try {
      answers[i] = refusals[i].empty() ? read_image(images[i], readers) : image_error(refusals[i]);
    } catch (const std::exception&) {  // no reader could be loaded, out of memory
      answers[i] = image_error("The image could not be read.");
    }
  });
  json responses = json::array();
  for (auto& answer : answers) responses.push_back(std::move(answer));
  // Text that isn't valid UTF-8 gets replacement characters here instead of making the dump throw.
  return {200, json{{"responses", responses}}.dump(-1, ' ', false, json::error_handler_t::replace)};
}

}  // namespace serindo::vision_emulator
