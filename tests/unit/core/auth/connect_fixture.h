// A connect wired to an in-process fake service, with the browser played by
// the test through the recording URL opener.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "core/api/net_client.h"
#include "core/api/service_client.h"
#include "core/auth/connect.h"
#include "core/auth/form_encoding.h"
#include "core/runtime/task_runtime.h"
#include "core/session/session.h"
#include "support/fake_event_sink.h"
#include "support/fake_service.h"
#include "support/fake_url_opener.h"
#include "support/memory_session_store.h"

namespace tobrin::testing {

inline constexpr const char* token_path = "/api/v1/auth/desktop/token";
inline constexpr const char* app_origin = "https://app.tobrin.test";

// The extra members go directly behind 3600, so the text must start with a comma or be empty.
inline std::string token_answer(const std::string& extra_members) {
  return R"({"accessToken":"access-new","expiresIn":3600)" + extra_members + "}";
}
// NOLINTNEXTLINE(cert-err58-cpp): a test constant.
inline const std::string full_token_answer = token_answer(
    R"(,"refreshToken":"refresh-new","user":{"id":"01HNEW","email":"bo@example.com","displayName":"Bo"})");

inline settings::Settings device_settings() {
  settings::Settings settings;
  settings.device_id = "device-1";
  return settings;
}

// The browser's request for the redirect URI with this query.
inline std::string callback_request(const std::string& query) {
  return "GET /callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// What the connect page's address told the browser.
struct ConnectPage {
  std::string address;
  std::string redirect_uri;
  std::string state;
  std::string challenge;
  std::uint16_t port = 0;
};

// A test calls start_connect, reads the address with page, plays the browser against the port
// found there, and reads the end with outcome.
class ConnectFixture : public ::testing::Test {
 protected:
  ConnectFixture() { service_.reply("POST", token_path, {{200, full_token_answer}}); }

  // The cancel has to come first: it wakes a connect still waiting for its browser, which would
  // otherwise hold the waits below until its own limit. Its result is dropped because a test may
  // have poisoned pending_.
  ~ConnectFixture() override {
    // No connect may outlive the parts it refers to.
    (void)auth::cancel_connect(pending_);
    for (auto& result : started_) {
      if (result.valid()) result.wait();
    }
  }

  auth::ConnectParts parts() {
    // limits_ is read here, so a test must change it before start_connect.
    return {client_, session_, settings_, pending_, opener_, events_, app_origin, "0.1.1", limits_};
  }

  std::shared_future<auth::ConnectResult> start_connect() {
    // Shared with the completion callback, which may run after this function has returned.
    auto promise = std::make_shared<std::promise<auth::ConnectResult>>();
    std::shared_future<auth::ConnectResult> result = promise->get_future().share();
    runtime_.spawn<auth::ConnectResult>(
        auth::connect(parts()), [promise](runtime::TaskOutcome<auth::ConnectResult> outcome) {
          if (outcome) {
            promise->set_value(std::move(*outcome));
          } else {
            // Passing the exception on makes get() rethrow it in the test instead of leaving the
            // future waiting.
            promise->set_exception(outcome.error());
          }
        });
    // Kept for the destructor, which must find connects whose result the test ignored.
    started_.push_back(result);
    return result;
  }

  // The index-th address handed to the browser, read back.
  ConnectPage page(std::size_t index) {
    ConnectPage page;
    const auto address = opener_.wait_for_url(index);
    if (!address) {
      ADD_FAILURE() << "the browser was not opened";
      // The port is still 0 here, which marks a page that was not read.
      return page;
    }
    page.address = *address;
    const auto query = address->find('?');
    for (const auto& [name, value] : auth::parse_form_pairs(address->substr(query + 1))) {
      if (name == "redirect_uri") page.redirect_uri = value;
      if (name == "state") page.state = value;
      if (name == "code_challenge") page.challenge = value;
    }
    const std::string prefix = "http://127.0.0.1:";
    if (page.redirect_uri.starts_with(prefix)) {
      // stoi stops at the first character that is no digit, so "5000/callback" gives 5000.
      page.port = static_cast<std::uint16_t>(std::stoi(page.redirect_uri.substr(prefix.size())));
    }
    return page;
  }

  static std::string outcome(const std::shared_future<auth::ConnectResult>& result) {
    // The bound turns a connect that hangs into a failed comparison.
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return "(still waiting)";
    }
    const auto& value = result.get();
    return value ? "user " + value->id : "!" + value.error();
  }

  // The order matters: later members are built from earlier ones, such as session_ from client_,
  // store_ and runtime_, and are destroyed before them.
  FakeService service_;
  runtime::TaskRuntime runtime_;
  api::NetClient net_{std::chrono::seconds(5)};
  api::ServiceClient client_{net_, service_.api_base()};
  MemorySessionStore store_;
  session::Session session_{client_, store_, runtime_.blocking_executor()};
  Guarded<settings::Settings> settings_{device_settings()};
  auth::PendingConnect pending_;
  RecordingUrlOpener opener_;
  RecordingEventSink events_;
  auth::CallbackLimits limits_{.wait = std::chrono::seconds(30), .read = std::chrono::seconds(5)};
  std::vector<std::shared_future<auth::ConnectResult>> started_;
};

// Leaves the value's lock poisoned, as a failed thread would.
template <class T>
void poison(Guarded<T>& guarded) {
  try {
    // The guard is released while the exception unwinds the block, and that is what marks the lock
    // as poisoned; a normal release would not.
    auto held = guarded.lock();
    throw std::runtime_error("failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace tobrin::testing
