/*
 * Holds the Korean texts sent as gRPC status messages when the relay refuses a request or cannot
 * finish it. Those ending in a colon and a blank are prefixes, to which the caller appends a
 * detail such as a field's path. They are plain C strings, so joining one with + needs a
 * std::string on the other side.
 */
#pragma once

// The relay's own texts: the refusals a client's request gets (as the gRPC
// status message, shown to the member) and the relay's log lines.

namespace serindo::relay {

// Refusals (INVALID_ARGUMENT).
inline constexpr const char* cMSG_RELAY_BAD_SERVER_ID = "디스코드 서버 ID는 17~19자리 숫자여야 합니다.";
inline constexpr const char* cMSG_RELAY_BAD_APPROVAL_CODE = "승인코드를 제대로 입력해 주세요: 6자리 숫자코드";
inline constexpr const char* cMSG_RELAY_UNKNOWN_FIELD = "요청에 알 수 없는 항목이 있습니다: ";
inline constexpr const char* cMSG_RELAY_NO_GUILD = "요청에 디스코드 서버 ID와 승인코드가 없습니다.";
// The 16 is written out in the text, so it has to change together with kMaxImagesPerRequest.
inline constexpr const char* cMSG_RELAY_TOO_MANY_IMAGES = "이미지는 한 번에 16장까지 보낼 수 있습니다.";
inline constexpr const char* cMSG_RELAY_NO_IMAGES = "인식할 이미지가 없습니다.";
inline constexpr const char* cMSG_RELAY_IMAGE_TOO_LARGE = "이미지가 너무 큽니다: ";
inline constexpr const char* cMSG_RELAY_NOT_PNG = "PNG 이미지가 아닙니다: ";
inline constexpr const char* cMSG_RELAY_TOO_MANY_RECORDS = "보스시간 기록이 너무 많습니다.";
inline constexpr const char* cMSG_RELAY_BAD_RECORD = "보스시간 기록이 올바르지 않습니다: ";
inline constexpr const char* cMSG_RELAY_CODE_NOT_WANTED = "길드 등록 여부만 묻는 요청에는 승인코드를 보내지 않습니다.";
inline constexpr const char* cMSG_RELAY_NO_SCAN_TIME = "다시 보내는 보스시간표에 읽은 시각이 없습니다.";
inline constexpr const char* cMSG_RELAY_BAD_SCAN_TIME = "다시 보내는 보스시간표의 읽은 시각이 올바르지 않습니다.";

// Refusals of other kinds.
inline constexpr const char* cMSG_RELAY_RECOGNITION_BUDGET =
    "이 길드의 한 시간 이미지 인식 한도를 다 썼습니다. 잠시 후에 다시 시도해 주세요.";
inline constexpr const char* cMSG_RELAY_STORE_UNREACHABLE = "Firestore DB에 연결하지 못했습니다.";
inline constexpr const char* cMSG_RELAY_STORE_FAILED = "Firestore DB 요청이 실패했습니다.";
inline constexpr const char* cMSG_RELAY_DOCUMENT_MISSING = "Firestore DB에 문서가 없습니다.";
// Deliver sends this when it has no checked catalogue; GetCatalogue still hands out the stored
// field.
inline constexpr const char* cMSG_RELAY_CATALOGUE_REFUSED = "Firestore DB의 보스 정보를 쓸 수 없습니다.";
inline constexpr const char* cMSG_RELAY_RECOGNITION_FAILED = "이미지 인식 요청이 실패했습니다.";

}  // namespace serindo::relay
