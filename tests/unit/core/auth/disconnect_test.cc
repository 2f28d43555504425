/*
 * Runs disconnect() against a fake service and checks what is left in the session store, the
 * settings in memory and on disk, the notebook cache and the event sink. The fixture holds that
 * state with a settings folder of its own for the test, and parts() hands it to the call along
 * with the session to end. Together the tests pin the order of the steps: the session ends first,
 * then the settings are changed and saved, then the cache is emptied, and the event comes last.
 */
#include "core/auth/disconnect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "core/settings/settings_file.h"
#include "support/fake_event_sink.h"
#include "support/raw_server.h"
#include "support/service_fixture.h"

namespace tobrin::auth {
namespace {

using settings::RecentWord;
using testing::FakeReply;

const char* const logout_path = "/api/v1/auth/logout";
// NOLINTNEXTLINE(cert-err58-cpp): a test constant.
const std::string notebook = "01HNOTEBOOK0000000000000000";

// The two users alternate, so removing the words of 01HUSER (W1 and W3) must leave W2 and W4 in
// that order; a cut from either end would not pass.
std::vector<RecentWord> two_users_words() {
  return {{"W1", "one", notebook, "01HUSER", 5},
          {"W2", "two", notebook, "01HOTHER", 4},
          {"W3", "three", notebook, "01HUSER", 3},
          {"W4", "four", notebook, "01HOTHER", 2}};
}

settings::Settings signed_in_settings() {
  auto settings = testing::device_settings();
  settings.notebook_id = notebook;
  settings.recent = two_users_words();
  return settings;
}

class Disconnect : public testing::ServiceFixture {
 protected:
  Disconnect() {
    // The process id and the test's name keep tests that run in parallel out of each other's
    // folder. The folder is cleared here but not created.
    folder_ = std::filesystem::temp_directory_path() /
              ("tobrin-disconnect-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    settings_path_ = folder_ / "settings.json";
  }
  ~Disconnect() override { std::filesystem::remove_all(folder_); }

  // Reads settings_path_ at the time of the call, so a test can point it elsewhere first.
  DisconnectParts parts(session::Session& session) {
    return {
        client_, session, settings_, settings_path_, cache_, events_, runtime_.blocking_executor()};
  }
  tl::expected<void, std::string> disconnect_with(session::Session& session) {
    return run(disconnect(parts(session)));
  }

  std::filesystem::path folder_;
  std::filesystem::path settings_path_;
  Guarded<settings::Settings> settings_{signed_in_settings()};
  // Starts with one entry, so an emptied cache differs from one never reached.
  Guarded<std::vector<json::Json>> cache_{std::vector<json::Json>{
      json::Json::parse(R"({"id":"01HNOTEBOOK0000000000000000","title":"English"})")}};
  testing::RecordingEventSink events_;
};

TEST_F(Disconnect, SignsOutAndForgetsTheUsersTraces) {
  EXPECT_TRUE(disconnect_with(session_));

  const auto logouts = service_.requests_to(logout_path);
  ASSERT_EQ(logouts.size(), 1U);
  EXPECT_EQ(logouts[0].method, "POST");
  EXPECT_EQ(logouts[0].header("Authorization"), "Bearer access-1");
  EXPECT_EQ(logouts[0].body, "");
  EXPECT_EQ(logouts[0].header("Content-Type"), std::nullopt);

  EXPECT_EQ(store_.stored(), std::nullopt);
  EXPECT_EQ(run(session_.current_user()), std::nullopt);
  const auto now = settings_.snapshot();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->notebook_id, std::nullopt);
  // The device id belongs to the device, not the user, and must survive.
  EXPECT_EQ(now->device_id, "device-1");
  // Only the signed-out user's words go; the others keep their order.
  const std::vector<RecentWord> others = {two_users_words()[1], two_users_words()[3]};
  EXPECT_EQ(now->recent, others);
  EXPECT_EQ(settings::load_settings(settings_path_).settings, *now);
  EXPECT_EQ(cache_.snapshot(), std::vector<json::Json>{});
  EXPECT_EQ(events_.events(), std::vector<std::string>{"session:changed"});
}

TEST_F(Disconnect, WithoutASessionNothingIsSent) {
  // Declared before the session that uses it, so it is destroyed after it.
  testing::MemorySessionStore empty;
  session::Session nobody(client_, empty, runtime_.blocking_executor());
  EXPECT_TRUE(disconnect_with(nobody));
  EXPECT_TRUE(service_.requests().empty());
  const auto now = settings_.snapshot();
  EXPECT_EQ(now->notebook_id, std::nullopt);
  EXPECT_EQ(now->recent, two_users_words());  // no user to match
  EXPECT_EQ(cache_.snapshot(), std::vector<json::Json>{});
  EXPECT_EQ(events_.events(), std::vector<std::string>{"session:changed"});
}

TEST_F(Disconnect, TheServicesAnswerChangesNothing) {
  struct Case {
    const char* name;
    std::vector<FakeReply> refresh;
    std::vector<FakeReply> logout;
    std::size_t logouts;
  };
  const std::vector<Case> cases = {
      {"logout answered 500",
       {{200, R"({"accessToken":"a","expiresIn":600})"}},
       {{500, "<h1>"}},
       1},
      {"refresh refused", {{401, ""}}, {{204, ""}}, 0},
      {"refresh failed", {{502, ""}}, {{204, ""}}, 0},
  };
  for (const auto& c : cases) {
    // Each round needs a stored session of its own, because disconnect() empties the store.
    testing::MemorySessionStore store(testing::stored_session());
    session::Session session(client_, store, runtime_.blocking_executor());
    // The service keeps the requests of earlier rounds, so the difference is compared: 0 to 1 in
    // the first round, then 1 to 1 when the refresh fails and no logout can be sent.
    const auto before = service_.requests_to(logout_path).size();
    service_.reply("POST", "/api/v1/auth/refresh", c.refresh);
    service_.reply("POST", logout_path, c.logout);
    EXPECT_TRUE(disconnect_with(session)) << c.name;
    EXPECT_EQ(service_.requests_to(logout_path).size() - before, c.logouts) << c.name;
    EXPECT_EQ(store.stored(), std::nullopt) << c.name;
    EXPECT_EQ(run(session.current_user()), std::nullopt) << c.name;
  }
  // The sink is shared by the rounds: three cases, three events.
  EXPECT_EQ(events_.events().size(), cases.size());
}

TEST_F(Disconnect, WorksOffline) {
  testing::RawServer gone(testing::RawServer::Mode::close_after_request);
  api::ServiceClient unreachable(net_, gone.origin() + "/api/v1");
  session::Session session(unreachable, store_, runtime_.blocking_executor());
  EXPECT_TRUE(run(disconnect({unreachable, session, settings_, settings_path_, cache_, events_,
                              runtime_.blocking_executor()})));
  EXPECT_EQ(gone.accepted(), 1);  // the refresh, which got no answer
  EXPECT_EQ(store_.stored(), std::nullopt);
  // Two of the four words belonged to the user, who is known without an answer from the service.
  EXPECT_EQ(settings_.snapshot()->recent.size(), 2U);
  EXPECT_EQ(events_.events(), std::vector<std::string>{"session:changed"});
}

TEST_F(Disconnect, AFailedSaveRejectsWithItsTextAfterTheSessionEnded) {
  // A settings folder that is a file cannot be written, even by root.
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "blocked") << "x";
  settings_path_ = folder_ / "blocked" / "settings.json";
  // The same save is tried directly to learn the system's error text, which the test then need not
  // spell out.
  const auto expected_error = settings::save_settings(settings_path_, settings::Settings{});
  ASSERT_FALSE(expected_error);

  EXPECT_EQ(disconnect_with(session_), tl::unexpected(expected_error.error()));
  EXPECT_EQ(store_.stored(), std::nullopt);
  EXPECT_EQ(run(session_.current_user()), std::nullopt);
  EXPECT_EQ(settings_.snapshot()->notebook_id, std::nullopt);
  EXPECT_EQ(cache_.snapshot()->size(), 1U);  // not reached
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(Disconnect, PoisonedLocks) {
  testing::poison(settings_);
  EXPECT_EQ(disconnect_with(session_), tl::unexpected(std::string("settings lock")));
  EXPECT_EQ(store_.stored(), std::nullopt);
  EXPECT_TRUE(events_.events().empty());

  // Healthy settings let the second call get past the settings step, so that the cache's lock is
  // the one that fails.
  Guarded<settings::Settings> fresh{testing::device_settings()};
  testing::poison(cache_);
  EXPECT_EQ(run(disconnect({client_, session_, fresh, settings_path_, cache_, events_,
                            runtime_.blocking_executor()})),
            tl::unexpected(std::string("lock")));
  EXPECT_TRUE(events_.events().empty());
}

}  // namespace
}  // namespace tobrin::auth
