// The service's records: the one user, the notebooks with their words and
// the desktop sessions, kept in memory and, when a data file is given,
// written there whole after every change.
#pragma once

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tobrin::devservice {

using Json = nlohmann::ordered_json;

struct User {
  std::string id;
  std::string email;
  std::string display_name;
};

struct Notebook {
  std::string id;
  std::string title;
  std::string target_lang;
  bool is_default = false;
  std::string created_at;
  // Each word as the client sent it, with the service's "id",
  // "notebookId" and "createdAt" added.
  std::vector<Json> words;
};

// A connected desktop. Only digests of its refresh tokens are kept.
struct Session {
  std::string id;
  std::string refresh_digest;
  // Refresh tokens this session has rotated away from; presenting one again
  // means the token leaked, and ends the session.
  std::vector<std::string> retired_digests;
  Json device;
  std::string created_at;
};

class Store {
 public:
  // The seed data: one user and four notebooks in four languages.
  static Store seed(const std::string& email);

  // The records in `file` when it exists (with `email` replacing the stored
  // user's when given), else the seed. A file that exists but cannot be read
  // is an error, so that a developer's data is never overwritten.
  static tl::expected<Store, std::string> open(const std::optional<std::filesystem::path>& file,
                                               const std::optional<std::string>& email);

  // Writes the data file through a temporary file and a rename; does
  // nothing without a data file.
  tl::expected<void, std::string> save() const;

  // Notebooks and words only, back to the seed; sessions stay.
  void reset_notebooks();

  Notebook* find_notebook(std::string_view id);
  // The word and the notebook that holds it.
  std::optional<std::pair<const Notebook*, const Json*>> find_word(std::string_view id) const;
  Session* find_session_by_refresh(std::string_view digest);
  Session* find_session_by_retired(std::string_view digest);
  Session* find_session(std::string_view id);
  void remove_session(std::string_view id);

  Json to_json(bool with_sessions) const;

  User user;
  std::vector<Notebook> notebooks;
  std::vector<Session> sessions;
  std::optional<std::filesystem::path> file;
};

Json notebook_json(const Notebook& notebook);
Json user_json(const User& user);

// The current time as "2026-12-15T11:32:48.123Z".
std::string now_iso8601();

}  // namespace tobrin::devservice
