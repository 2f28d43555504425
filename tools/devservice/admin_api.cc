// The test controls' endpoint under /__admin (see docs/devservice.md).
#include <charconv>

#include "request_body.h"
#include "service_core.h"

namespace tobrin::devservice {
namespace {

// Matches the exact small-letter words; anything else gives nullopt, which handle_post answers
// with 400.
std::optional<ConnectApproval> approval_from(const std::string& text) {
  if (text == "ask") return ConnectApproval::ask;
  if (text == "allow") return ConnectApproval::allow;
  if (text == "deny") return ConnectApproval::deny;
  return std::nullopt;
}

// The inverse of approval_from. With no default case, a compiler can warn when a new enum value is
// not handled, and "ask" leaves the switch for the last return.
std::string approval_text(ConnectApproval approval) {
  switch (approval) {
    case ConnectApproval::allow:
      return "allow";
    case ConnectApproval::deny:
      return "deny";
    case ConnectApproval::ask:
      break;
  }
  return "ask";
}

// "normal" is written as "done", the same word set_jobs() reads, so a value taken from the
// settings can be posted back.
std::string outcome_text(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::failed:
      return "failed";
    case JobOutcome::stalled:
      return "stalled";
    case JobOutcome::normal:
      break;
  }
  return "done";
}

Json jobs_json(const JobRules& rules) {
  return {{"outcome", outcome_text(rules.outcome)},
          {"immediate", rules.immediate},
          {"stepMs", rules.step_time.count()}};
}

// An empty body counts as {}.
tl::expected<Json, Reply> admin_body(const httplib::Request& request) {
  // Lets switches that need no fields, such as a reset, be posted without a body.
  if (request.body.empty()) {
    return Json::object();
  }
  return read_json_object(request);
}

// Changes only the fields present in the body. The work is done on a copy that is stored at the
// end, so {"outcome": "failed", "stepMs": -1} gives 400 and leaves the old outcome in force.
Reply set_jobs(ServiceCore& core, const Json& body) {
  JobRules rules = core.controls.job_rules();
  if (const auto outcome = body.find("outcome"); outcome != body.end()) {
    // A value that is not a string becomes "", which matches none of the words and so ends in the
    // same 400.
    const std::string text = outcome->is_string() ? outcome->get<std::string>() : "";
    if (text == "done") {
      rules.outcome = JobOutcome::normal;
    } else if (text == "failed") {
      rules.outcome = JobOutcome::failed;
    } else if (text == "stalled") {
      rules.outcome = JobOutcome::stalled;
    } else {
      return error_reply(400, "invalid_request",
                         R"("outcome" must be "done", "failed" or "stalled".)");
    }
  }
  if (const auto immediate = body.find("immediate"); immediate != body.end()) {
    if (!immediate->is_boolean()) {
      return error_reply(400, "invalid_request", "\"immediate\" must be a boolean.");
    }
    rules.immediate = immediate->get<bool>();
  }
  if (const auto step = body.find("stepMs"); step != body.end()) {
    // The type is checked first because get<long>() throws on a string. Zero is allowed, and 2.5
    // is refused as not an integer.
    if (!step->is_number_integer() || step->get<long>() < 0) {
      return error_reply(400, "invalid_request", "\"stepMs\" must be a non-negative integer.");
    }
    rules.step_time = std::chrono::milliseconds(step->get<long>());
  }
  core.controls.set_job_rules(rules);
  // Answers with the full rules, including the fields the request left out.
  return json_reply(200, jobs_json(rules));
}

// Calls on core.controls are made without core.mutex, while auth, store, jobs and idempotency are
// touched only under it. A new endpoint should keep to this split.
Reply handle_post(ServiceCore& core, const httplib::Request& request, const Json& body) {
  const std::string& path = request.path;
  if (path == "/__admin/faults") {
    auto fault = fault_from_json(body);
    if (!fault) {
      return error_reply(400, "invalid_request", fault.error());
    }
    return json_reply(201, {{"id", core.controls.add_fault(std::move(*fault))}});
  }
  if (path == "/__admin/connect") {
    const auto approve = body.find("approve");
    // A missing field, a value that is not a string and an unknown word all become nullopt and
    // share one error.
    const auto approval = approve != body.end() && approve->is_string()
                              ? approval_from(approve->get<std::string>())
                              : std::nullopt;
    if (!approval) {
      return error_reply(400, "invalid_request", R"("approve" must be "ask", "allow" or "deny".)");
    }
    core.controls.set_approval(*approval);
    return json_reply(200, {{"approve", approval_text(*approval)}});
  }
  if (path == "/__admin/jobs") {
    return set_jobs(core, body);
  }
  if (path == "/__admin/tokens/expire") {
    const std::lock_guard lock(core.mutex);
    core.auth.expire_all_access_tokens(ServiceCore::now());
    return no_content_reply();
  }
  if (path == "/__admin/sessions/revoke") {
    const std::lock_guard lock(core.mutex);
    // Each session is revoked in auth while the list still holds its id; clearing the list first
    // would leave nothing to go through.
    for (const auto& session : core.store.sessions) {
      core.auth.revoke_session(session.id);
    }
    core.store.sessions.clear();
    // Saved after the list is cleared, so the stored state also has no sessions.
    core.persist();
    return no_content_reply();
  }
  if (path == "/__admin/reset") {
    core.controls.reset();
    const std::lock_guard lock(core.mutex);
    core.jobs.clear();
    // Remembered answers go together with the jobs. A repeated key could otherwise return the id
    // of a job that no longer exists.
    core.idempotency.clear();
    // Notebooks and words stay unless the body asks for "data": true, so a plain reset touches
    // only controls, jobs and remembered answers.
    if (body.value("data", false)) {
      core.store.reset_notebooks();
      core.persist();
    }
    return no_content_reply();
  }
  return error_reply(404, "not_found", "No such admin endpoint.");
}

}  // namespace

Reply handle_admin(ServiceCore& core, const httplib::Request& request) {
  const std::string& path = request.path;
  if (request.method == "GET") {
    if (path == "/__admin/requests") {
      std::uint64_t after = 0;
      const std::string since = request.get_param_value("since");
      // On empty or non-numeric text from_chars leaves "after" at 0, so a missing "since" asks for
      // records from the start. Digits before other text still count: "12x" gives 12.
      std::from_chars(since.data(), since.data() + since.size(), after);
      return json_reply(200, core.controls.recorded_since(after));
    }
    if (path == "/__admin/faults") {
      return json_reply(200, core.controls.faults());
    }
    if (path == "/__admin/settings") {
      return json_reply(200, {{"approve", approval_text(core.controls.approval())},
                              {"jobs", jobs_json(core.controls.job_rules())}});
    }
    if (path == "/__admin/data") {
      // Held until the reply is built, so the data and the session count come from the same
      // moment.
      const std::lock_guard lock(core.mutex);
      Json data = core.store.to_json(false);
      // Only the number of sessions is given under this key, not the sessions themselves.
      data["sessions"] = core.store.sessions.size();
      return json_reply(200, data);
    }
    return error_reply(404, "not_found", "No such admin endpoint.");
  }
  if (request.method == "DELETE") {
    if (path == "/__admin/requests") {
      core.controls.clear_recorded();
      return no_content_reply();
    }
    if (path == "/__admin/faults") {
      core.controls.clear_faults();
      return no_content_reply();
    }
    return error_reply(404, "not_found", "No such admin endpoint.");
  }
  if (request.method == "POST") {
    // A JSON content type keeps web pages from posting here (it needs a
    // CORS preflight, which this endpoint never grants).
    if (!is_json_media_type(request.get_header_value("Content-Type"))) {
      return error_reply(400, "unsupported_media_type",
                         "Admin requests must be sent as application/json.");
    }
    // Runs after the content type check, so even a POST with an empty body must declare JSON.
    auto body = admin_body(request);
    if (!body) {
      return body.error();
    }
    return handle_post(core, request, *body);
  }
  // Reached only by other methods; an unknown path under a known method has already been answered
  // with 404.
  return error_reply(405, "method_not_allowed", "Use GET, POST or DELETE.");
}

}  // namespace tobrin::devservice
