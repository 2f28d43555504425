// Cost of one authorised GET through send_api_request against the local fake
// service over a reused connection, and the TCP connections that 100
// sequential calls open (the first call's token refresh included).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/api/net_client.h"
#include "core/api/send_api_request.h"
#include "core/api/service_client.h"
#include "core/runtime/task_runtime.h"
#include "core/session/session.h"
#include "support/fake_service.h"
#include "support/memory_session_store.h"

namespace {

using namespace tobrin;  // NOLINT(google-build-using-namespace): a small program

constexpr int sequential_calls = 100;
constexpr int timed_calls = 2000;

}  // namespace

int main() {
  testing::FakeService service;
  service.reply("POST", "/api/v1/auth/refresh",
                {{200, R"({"accessToken":"bench-token","expiresIn":3600})"}});
  service.reply("GET", "/api/v1/notebooks",
                {{200, R"([{"id":"01HNOTEBOOK0000000000000000","title":"English",)"
                       R"("targetLang":"en","isDefault":true}])"}});

  // Locals are destroyed in reverse order, so the session goes before the store, client and
  // runtime it was built with. Keep the declarations in this order.
  runtime::TaskRuntime runtime;
  api::NetClient net;
  api::ServiceClient client(net, service.api_base());
  testing::MemorySessionStore store(
      session::Saved{"bench-refresh", session::User{"01U", "u@example.com", "U"}});
  session::Session session(client, store, runtime.blocking_executor());
  api::ApiContext api(client, session);

  // block_on returns once the call has its result, so calls never overlap. A failed call ends the
  // program with status 1, so no error is timed as if it were a success.
  const auto one_call = [&] {
    const auto result =
        runtime.block_on(api.send_api_request(api::HttpMethod::get, "/notebooks", {}, false));
    if (!result) {
      std::fprintf(stderr, "call failed: %s\n",
                   std::string(api::error_kind_text(result.error())).c_str());
      std::exit(1);
    }
  };

  // These calls are untimed and come first, which keeps the token refresh and the opening of the
  // connection out of the timings below.
  for (int i = 0; i < sequential_calls; ++i) {
    one_call();
  }
  std::printf("TCP connections opened for %d sequential calls: %zu (client counted %ld)\n",
              sequential_calls, service.connections(), net.connections_opened());

  std::vector<double> micros;
  micros.reserve(timed_calls);
  for (int i = 0; i < timed_calls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    one_call();
    // The clock is read before push_back runs, so storing a sample is not part of it.
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  // With 2000 sorted samples the median is micros[1000] and the p90 is micros[1800].
  std::printf(
      "authorised GET /notebooks, connection reused: median %.1f us, p90 %.1f us "
      "over %d calls\n",
      micros[micros.size() / 2], micros[micros.size() * 9 / 10], timed_calls);
  // A count higher than the one printed above means that some timed calls had to connect again.
  std::printf("connections after all calls: %zu\n", service.connections());
  return 0;
}
