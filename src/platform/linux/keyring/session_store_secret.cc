/*
 * Keeps a signed-in session as one libsecret item that load, save and clear all address by the
 * same pair of attributes: the service from the build configuration and the account fixed in the
 * constructor. save turns the session into text with write_saved, and load turns that text back
 * with parse_saved. Libsecret errors and exceptions end here as a log line; save alone also tells
 * its caller, while load answers nullopt for a failure just as for an empty store.
 */
#include "platform/linux/keyring/session_store_secret.h"

#include <libsecret/secret.h>

#include <memory>

#include "core/session/records.h"
#include "core/util/log.h"
#include "platform/linux/base/glib_ptr.h"
#include "tobrin/build_config.h"

namespace tobrin::platform {
namespace {

// Items are found by their two attributes alone, whatever schema name an
// older or other writer recorded.
const SecretSchema* session_schema() {
  // Static, because callers keep using the pointer after the function returns. The attribute list
  // ends at the entry whose name is null.
  static const SecretSchema schema = {"app.tobrin.desktop.Session",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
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

// Wipes the secret's memory before freeing it, which g_free would not do.
struct PasswordFree {
  void operator()(gchar* secret) const { secret_password_free(secret); }
};

std::string service_name() {
  return std::string(build::bundle_id);
}

}  // namespace

// The origin is part of the account, so sessions for two origins are two items. Changing how
// account_ is built would leave items already stored out of reach; label_ is what keyring tools
// display and plays no part in lookup.
SecretSessionStore::SecretSessionStore(std::string_view api_origin)
    : account_("session " + std::string(api_origin)),
      label_(std::string(build::product_name) + " session (" + std::string(api_origin) + ")") {}

std::optional<session::Saved> SecretSessionStore::load() noexcept {
  try {
    ErrorPtr error;
    const std::string service = service_name();
    std::unique_ptr<gchar, PasswordFree> secret(
        secret_password_lookup_sync(session_schema(), nullptr, out_param(error), "service",
                                    service.c_str(), "account", account_.c_str(), nullptr));
    // Tested before the null check: a failed lookup returns null too and would otherwise pass
    // unlogged for nobody being signed in.
    if (error) {
      util::log_failure(util::LogArea::keyring,
                        std::string("the stored session could not be read: ") + error->message);
      return std::nullopt;
    }
    if (!secret) {
      return std::nullopt;  // nobody signed in
    }
    auto saved = session::parse_saved(secret.get());
    if (!saved) {
      util::log_failure(util::LogArea::keyring, "the stored session is not in a readable form");
    }
    return saved;
  } catch (...) {
    util::log_failure(util::LogArea::keyring, "the stored session could not be read");
    return std::nullopt;
  }
}

tl::expected<void, std::string> SecretSessionStore::save(const session::Saved& saved) noexcept {
  try {
    ErrorPtr error;
    const std::string service = service_name();
    const std::string secret = session::write_saved(saved);
    // An item with the same attributes is replaced, so repeated saves do not pile up.
    const gboolean stored = secret_password_store_sync(
        session_schema(), SECRET_COLLECTION_DEFAULT, label_.c_str(), secret.c_str(), nullptr,
        out_param(error), "service", service.c_str(), "account", account_.c_str(), nullptr);
    if (error) {
      util::log_failure(util::LogArea::keyring,
                        std::string("the session could not be saved: ") + error->message);
      return tl::unexpected(std::string(error->message));
    }
    if (stored == FALSE) {
      util::log_failure(util::LogArea::keyring, "the secret store refused the session");
      return tl::unexpected(std::string("the secret store refused the session"));
    }
    return {};
  } catch (...) {
    util::log_failure(util::LogArea::keyring, "the session could not be saved");
    return tl::unexpected(std::string("the session could not be written"));
  }
}

void SecretSessionStore::clear() noexcept {
  try {
    ErrorPtr error;
    const std::string service = service_name();
    // The result is ignored because FALSE without an error means that no item matched, which is
    // fine for clearing.
    secret_password_clear_sync(session_schema(), nullptr, out_param(error), "service",
                               service.c_str(), "account", account_.c_str(), nullptr);
    if (error) {
      // The old item stays; the next start loads it again.
      util::log_failure(util::LogArea::keyring,
                        std::string("the session could not be removed: ") + error->message);
    }
  } catch (...) {
    util::log_failure(util::LogArea::keyring, "the session could not be removed");
  }
}

}  // namespace tobrin::platform
