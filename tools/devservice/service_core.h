// The state every handler shares, and the handlers' entry points.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>

#include "auth_state.h"
#include "card_maker.h"
#include "idempotency.h"
#include "jobs.h"
#include "reply.h"
#include "service.h"
#include "store.h"
#include "test_controls.h"

namespace tobrin::devservice {

struct ServiceCore {
  ServiceCore(ServiceOptions service_options, Store initial_store);

  // Writes the data file after a change; a failure is logged, not fatal.
  void persist() const;
  void log(std::string_view line) const;
  static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

  const ServiceOptions options;
  const CardMaker cards;
  TestControls controls;
  int port = 0;

  std::mutex mutex;  // guards everything below
  Store store;
  AuthState auth;
  JobBook jobs;
  IdempotencyBook idempotency;
};

// The session of the request's bearer token, or the 401 answer.
tl::expected<std::string, Reply> authenticate(ServiceCore& core, const httplib::Request& request);

// Each takes the core's lock itself.
Reply handle_api(ServiceCore& core, const httplib::Request& request);
Reply handle_web(ServiceCore& core, const httplib::Request& request);
Reply handle_admin(ServiceCore& core, const httplib::Request& request);

// Handlers below expect the lock held.
Reply exchange_code(ServiceCore& core, const httplib::Request& request);
Reply refresh_tokens(ServiceCore& core, const httplib::Request& request);
Reply log_out(ServiceCore& core, const std::string& session_id);
Reply list_notebooks(ServiceCore& core);
Reply add_words(ServiceCore& core, const httplib::Request& request, std::string_view notebook_id);
Reply list_words(ServiceCore& core, std::string_view notebook_id);
Reply create_card_job(ServiceCore& core, const httplib::Request& request);
Reply poll_card_job(ServiceCore& core, std::string_view job_id);

}  // namespace tobrin::devservice
