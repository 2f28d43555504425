// The pieces of a service call, wired to an in-process fake service: the
// runtime, the HTTP client, the service client, an in-memory store holding a
// session, and the session itself on a clock the test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/api/net_client.h"
#include "core/api/send_api_request.h"
#include "core/api/service_client.h"
#include "core/runtime/task_runtime.h"
#include "core/session/session.h"
#include "support/fake_service.h"
#include "support/memory_session_store.h"

namespace tobrin::testing {

inline session::Saved stored_session() {
  return session::Saved{"refresh-0", session::User{"01HUSER", "ada@example.com", "Ada"}};
}

class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture() { answer_refresh_with_fresh_tokens(); }

  void advance(std::chrono::seconds by) { now_ = now_.load() + by; }

  // /auth/refresh answers "access-<n>" (n counting from 1), valid an hour.
  void answer_refresh_with_fresh_tokens() {
    service_.on("POST", "/api/v1/auth/refresh", [this](const RecordedRequest&) {
      const int n = ++refreshes_;
      return FakeReply{200,
                       R"({"accessToken":"access-)" + std::to_string(n) + R"(","expiresIn":3600})"};
    });
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    return runtime_.block_on(std::move(task));
  }

  api::ApiResult call(api::HttpMethod method, const std::string& path, bool idempotent = false,
                      std::optional<json::Json> body = std::nullopt) {
    return run(api_.send_api_request(method, path, std::move(body), idempotent));
  }

  std::atomic<int> refreshes_{0};  // /auth/refresh requests answered
  FakeService service_;
  runtime::TaskRuntime runtime_;
  api::NetClient net_{std::chrono::seconds(5)};
  api::ServiceClient client_{net_, service_.api_base()};
  MemorySessionStore store_{stored_session()};
  std::atomic<session::Clock::time_point> now_{session::Clock::time_point(std::chrono::hours(1))};
  session::Session session_{client_, store_, runtime_.blocking_executor(),
                            [this] { return now_.load(); }};
  api::ApiContext api_{client_, session_};
};

}  // namespace tobrin::testing
