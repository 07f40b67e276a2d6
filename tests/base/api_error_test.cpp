/*
 * Compares the renderings of an ApiError with their exact text: the JSON form, the short display
 * form and the debug form. The JSON is checked as a dumped string, so the order of its members and
 * the absence of unset ones are part of what is pinned.
 */
#include "base/api_error.hpp"

#include <gtest/gtest.h>

namespace vorlo {
namespace {

TEST(ApiError, BridgeRefusalHasOnlyKindCodesAndMessage) {
  auto e = ipc_error_from_message("forbidden window");
  EXPECT_EQ(api_error_to_json(e).dump(), R"({"codes":[],"kind":"bridge","message":"forbidden window"})");
  EXPECT_EQ(api_error_display(e), "Bridge");
}

TEST(ApiError, JsonMembersAppearOnlyWhenPresentInByteOrder) {
  ApiError http;
  http.kind = ApiErrorKind::Http;
  http.status = 429;
  http.codes = {"too_many"};
  http.retry_after_s = 30;
  http.until = "2026-01-01T00:00:00Z";
  http.data = Json{{"errors", {"too_many"}}};
  http.message = "http 429";
  EXPECT_EQ(api_error_to_json(http).dump(),
            R"({"codes":["too_many"],"data":{"errors":["too_many"]},"kind":"http","message":"http 429",)"
            R"("retryAfterS":30,"status":429,"until":"2026-01-01T00:00:00Z"})");
  EXPECT_EQ(api_error_display(http), "Http 429 [too_many]");

  ApiError locked;
  locked.kind = ApiErrorKind::Locked;
  locked.message = "session locked";
  EXPECT_EQ(api_error_to_json(locked).dump(), R"({"codes":[],"kind":"locked","message":"session locked"})");

  // With no message the member is left out, yet codes stays as an empty array.
  ApiError retry_only;
  retry_only.kind = ApiErrorKind::Network;
  retry_only.retry_after_s = 5;
  EXPECT_EQ(api_error_to_json(retry_only).dump(), R"({"codes":[],"kind":"network","retryAfterS":5})");
}

// The status stands between kind and codes when there is one, as in "Http 429 [too_many]"; without
// it the codes follow the kind directly, joined by commas.
TEST(ApiError, DisplayAndDebugForms) {
  ApiError two;
  two.kind = ApiErrorKind::ForbiddenPath;
  two.codes = {"a", "b"};
  EXPECT_EQ(api_error_display(two), "ForbiddenPath [a,b]");

  ApiError e;
  e.kind = ApiErrorKind::Http;
  e.status = 404;
  // The quote inside the code must come out escaped in the debug form.
  e.codes = {"x\"y"};
  e.message = "http 404";
  EXPECT_EQ(api_error_debug(e),
            "ApiError { kind: Http, status: Some(404), codes: [\"x\\\"y\"], data: None, retry_after_s: None, "
            "until: None, message: Some(\"http 404\") }");
}

}  // namespace
}  // namespace vorlo
