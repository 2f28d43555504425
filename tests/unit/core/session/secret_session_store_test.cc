// Runs against a real Secret Service (gnome-keyring in scripts/with-desktop).
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/session/records.h"
#include "platform/linux/keyring/session_store_secret.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
namespace {

// The item's attributes as another program would look them up: only
// service and account, whatever schema name the writer used.
const SecretSchema* lookup_schema() {
  // Static because callers use the returned pointer after the function ends. The entry with the
  // null name closes the attribute list, and the values after it fill the reserved fields of the
  // struct.
  static const SecretSchema schema = {"org.example.Lookup",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

class SecretSessionStoreTest : public ::testing::Test {
 protected:
  // A distinct API origin per test, so runs never see each other's items.
  static std::string origin(const char* name) {
    return std::string("http://") + name + "-" + std::to_string(::getpid()) + ".test:8080";
  }

  // Reads the secret through libsecret directly, so a test can check what SecretSessionStore
  // really wrote without trusting its load(). A missing item gives nullopt; a lookup error gives
  // nullopt too, but also fails the test.
  static std::optional<std::string> raw_secret(const std::string& origin) {
    GError* error = nullptr;
    const std::string account = "session " + origin;
    // The attributes are variadic name and value pairs that end at the nullptr, so each value must
    // be a null-terminated string.
    gchar* secret =
        secret_password_lookup_sync(lookup_schema(), nullptr, &error, "service",
                                    build::bundle_id.data(), "account", account.c_str(), nullptr);
    if (error != nullptr) {
      ADD_FAILURE() << "lookup failed: " << error->message;
      g_error_free(error);
    }
    if (secret == nullptr) {
      return std::nullopt;
    }
    std::string text(secret);
    // Wipes the memory before freeing it, so the copy has to be made first.
    secret_password_free(secret);
    return text;
  }

  // The labels of the items with this origin's attributes.
  static std::vector<std::string> labels(const std::string& origin) {
    GError* error = nullptr;
    const std::string account = "session " + origin;
    // SECRET_SEARCH_ALL returns every match instead of just the first, so a duplicate item would
    // show up as a second label.
    GList* items =
        secret_password_search_sync(lookup_schema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                    build::bundle_id.data(), "account", account.c_str(), nullptr);
    if (error != nullptr) {
      ADD_FAILURE() << "search failed: " << error->message;
      g_error_free(error);
    }
    std::vector<std::string> found;
    for (GList* item = items; item != nullptr; item = item->next) {
      // The label is a copy that the caller owns, hence the g_free below.
      gchar* label = secret_retrievable_get_label(SECRET_RETRIEVABLE(item->data));
      found.emplace_back(label != nullptr ? label : "");
      g_free(label);
    }
    // The list holds a reference to each item, so both the nodes and the references are given
    // back.
    g_list_free_full(items, g_object_unref);
    return found;
  }

  // Plants a secret of the test's choosing under the attributes the store searches for. The ASSERT
  // macros need a void function and leave only this helper when they fail; the calling test runs
  // on.
  static void write_raw(const std::string& origin, const char* secret) {
    GError* error = nullptr;
    const std::string account = "session " + origin;
    ASSERT_TRUE(secret_password_store_sync(
        lookup_schema(), SECRET_COLLECTION_DEFAULT, "raw item", secret, nullptr, &error, "service",
        build::bundle_id.data(), "account", account.c_str(), nullptr));
    ASSERT_EQ(error, nullptr);
  }

  const session::Saved ada_{"refresh-ada", session::User{"01ADA", "ada@example.com", "Ada"}};
  const session::Saved bob_{"refresh-bob", session::User{"01BOB", "bob@example.com", "Bob"}};
};

TEST_F(SecretSessionStoreTest, SavesLoadsReplacesAndClears) {
  const std::string where = origin("one");
  SecretSessionStore store(where);
  EXPECT_EQ(store.load(), std::nullopt);

  ASSERT_TRUE(store.save(ada_).has_value());
  EXPECT_EQ(store.load(), ada_);
  // The stored secret is exactly the text of write_saved, with nothing wrapped around it.
  EXPECT_EQ(raw_secret(where), session::write_saved(ada_));

  ASSERT_TRUE(store.save(bob_).has_value());
  EXPECT_EQ(store.load(), bob_);
  // Replaced in place: one item, named so a person knows it in a keyring manager.
  EXPECT_EQ(labels(where), std::vector<std::string>{"Tobrin session (" + where + ")"});
  // A fresh store object (a restart) finds the same item.
  EXPECT_EQ(SecretSessionStore(where).load(), bob_);

  store.clear();
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(raw_secret(where), std::nullopt);
  store.clear();  // nothing to delete: ignored
}

TEST_F(SecretSessionStoreTest, BrokenItemReadsAsNoneAndIsKept) {
  const std::string where = origin("broken");
  // One text that is not JSON, one record without its user and one empty secret. All three use the
  // same attributes, so each write replaces the one before.
  for (const char* broken : {"not json", R"({"refreshToken":"r"})", ""}) {
    SCOPED_TRACE(broken);
    write_raw(where, broken);
    SecretSessionStore store(where);
    EXPECT_EQ(store.load(), std::nullopt);
    // load() answers nullopt but must not delete or rewrite what it could not read.
    EXPECT_EQ(raw_secret(where), broken);
  }
  // The keyring outlives the process, so the item is cleared explicitly.
  SecretSessionStore(where).clear();
}

TEST_F(SecretSessionStoreTest, EachApiOriginHasItsOwnItem) {
  SecretSessionStore first(origin("first"));
  SecretSessionStore second(origin("second"));
  ASSERT_TRUE(first.save(ada_).has_value());
  // An item for the first origin exists by now; a lookup that ignored the origin would return it
  // here.
  EXPECT_EQ(second.load(), std::nullopt);

  ASSERT_TRUE(second.save(bob_).has_value());
  EXPECT_EQ(first.load(), ada_);
  EXPECT_EQ(second.load(), bob_);

  first.clear();
  EXPECT_EQ(first.load(), std::nullopt);
  // clear() has to match on the origin as well, or it would take the second item along.
  EXPECT_EQ(second.load(), bob_);
  second.clear();
}

}  // namespace
}  // namespace tobrin::platform
