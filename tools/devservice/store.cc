/*
 * Holds the records in memory and moves them to and from one JSON file. open() either seeds a new
 * store or parses the file through from_json(), whose exceptions it turns into error texts; save()
 * writes what to_json() gives and swaps it in by rename. Those two JSON functions must agree on
 * member names and format. The lookups are linear scans that point into the vectors, so their
 * results hold only until those vectors change. Nothing here locks; callers must serialize access.
 */
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/json/strict_parse.h"
#include "core/util/write_all.h"
#include "ids.h"

namespace tobrin::devservice {
namespace {

constexpr int data_format = 1;

struct SeedNotebook {
  const char* id;
  const char* title;
  const char* lang;
  bool is_default;
};

// A reset brings these back under the same ids; only createdAt is new.
constexpr SeedNotebook seed_notebooks[] = {
    {"NB0000000000000000000000EN", "English words", "en", true},
    {"NB0000000000000000000000RU", "Русские слова", "ru", false},
    {"NB0000000000000000000000FA", "واژه‌های فارسی", "fa", false},
    {"NB0000000000000000000000JA", "日本語の単語", "ja", false},
};

std::string display_name_for(const std::string& email) {
  std::string name = email.substr(0, email.find('@'));
  if (name.empty()) {
    name = "Developer";
  }
  if (name[0] >= 'a' && name[0] <= 'z') {
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
  }
  return name;
}

User user_for(const std::string& email) {
  return User{record_id_from_text(email), email, display_name_for(email)};
}

std::string string_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  // find() on a value that is not an object also gives end(), so a wrong type ends in this same
  // error.
  if (found == object.end() || !found->is_string()) {
    throw std::runtime_error(std::string("missing string \"") + key + "\"");
  }
  return found->get<std::string>();
}

Store from_json(const Json& root) {
  // A missing format reads as 0 and is refused.
  if (!root.is_object() || root.value("format", 0) != data_format) {
    throw std::runtime_error("not a data file of this service (format 1)");
  }
  Store store;
  const Json& user = root.at("user");
  store.user = User{string_member(user, "id"), string_member(user, "email"),
                    string_member(user, "displayName")};
  for (const Json& item : root.at("notebooks")) {
    Notebook notebook{string_member(item, "id"),         string_member(item, "title"),
                      string_member(item, "targetLang"), item.at("isDefault").get<bool>(),
                      string_member(item, "createdAt"),  {}};
    for (const Json& word : item.at("words")) {
      // Only presence is checked, and the word is kept whole, so members unknown to this code
      // survive a load and save.
      if (!word.is_object() || !word.contains("id") || !word.contains("headword")) {
        throw std::runtime_error("a word without \"id\" or \"headword\"");
      }
      notebook.words.push_back(word);
    }
    store.notebooks.push_back(std::move(notebook));
  }
  // Sessions may be absent, as in the output of to_json(false).
  if (const auto sessions = root.find("sessions"); sessions != root.end()) {
    for (const Json& item : *sessions) {
      Session session{string_member(item, "id"), string_member(item, "refreshDigest"),
                      item.value("retiredDigests", std::vector<std::string>{}),
                      item.value("device", Json::object()), string_member(item, "createdAt")};
      store.sessions.push_back(std::move(session));
    }
  }
  return store;
}

}  // namespace

std::string now_iso8601() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same instant as the seconds: 1700000000123 gives 123. The %03d below prints 7
  // as 007.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char result[48];
  std::snprintf(result, sizeof result, "%.*s.%03dZ", static_cast<int>(length), text,
                static_cast<int>(millis));
  return result;
}

Json user_json(const User& user) {
  return {{"id", user.id}, {"email", user.email}, {"displayName", user.display_name}};
}

Json notebook_json(const Notebook& notebook) {
  return {{"id", notebook.id},
          {"title", notebook.title},
          {"targetLang", notebook.target_lang},
          {"isDefault", notebook.is_default},
          {"wordCount", notebook.words.size()},
          {"createdAt", notebook.created_at}};
}

Store Store::seed(const std::string& email) {
  Store store;
  store.user = user_for(email);
  store.reset_notebooks();
  return store;
}

// Invalidates pointers from find_notebook() and find_word(). It does not save; that is left to the
// caller.
void Store::reset_notebooks() {
  notebooks.clear();
  const std::string created = now_iso8601();
  for (const auto& seed_notebook : seed_notebooks) {
    notebooks.push_back(Notebook{seed_notebook.id,
                                 seed_notebook.title,
                                 seed_notebook.lang,
                                 seed_notebook.is_default,
                                 created,
                                 {}});
  }
}

tl::expected<Store, std::string> Store::open(const std::optional<std::filesystem::path>& file,
                                             const std::optional<std::string>& email) {
  const std::string default_email = "dev@tobrin.test";
  if (!file || !std::filesystem::exists(*file)) {
    Store store = seed(email.value_or(default_email));
    // The path is remembered although nothing is written yet; the first save() creates the file.
    store.file = file;
    return store;
  }
  std::ifstream in(*file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  // A file that could not be opened has its fail state set and ends here; an empty one goes on and
  // fails as invalid JSON.
  if (!in.good() && !in.eof()) {
    return tl::unexpected("cannot read " + file->string());
  }
  const auto root = json::parse_strict(buffer.str());
  if (!root) {
    return tl::unexpected(file->string() + " is not valid JSON");
  }
  try {
    Store store = from_json(*root);
    // The whole user is replaced, id and display name included, while notebooks and sessions stay.
    if (email && *email != store.user.email) {
      store.user = user_for(*email);
    }
    store.file = file;
    return store;
  } catch (const std::exception& error) {
    return tl::unexpected(file->string() + ": " + error.what());
  }
}

// The bytes go to a second file first and rename() replaces the old one in a single step, so a
// failed write leaves the previous data in place. The temporary name varies only by process, so
// two saves of one file must not overlap.
tl::expected<void, std::string> Store::save() const {
  if (!file) {
    return {};
  }
  const std::string bytes = to_json(true).dump(2) + "\n";
  // Same folder, as rename() cannot cross file systems: "data.json" in process 4312 gives
  // "data.json.tmp-4312".
  const std::filesystem::path temporary =
      file->string() + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
  // Mode 0600 limits a newly created file to its owner; O_TRUNC clears a leftover of the same
  // name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return tl::unexpected("cannot write " + temporary.string() + ": " + std::strerror(errno));
  }
  std::string failure;
  // Flushed before the rename, or a crash could leave the final name on incomplete data.
  if (const std::error_code error = util::write_all(fd, bytes)) {
    failure = error.message();
  } else if (::fsync(fd) != 0) {
    failure = std::error_code(errno, std::generic_category()).message();
  }
  ::close(fd);
  if (!failure.empty()) {
    ::unlink(temporary.c_str());
    return tl::unexpected("cannot write " + temporary.string() + ": " + failure);
  }
  if (::rename(temporary.c_str(), file->c_str()) != 0) {
    // Taken before unlink(), which may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    return tl::unexpected("cannot replace " + file->string() + ": " + reason);
  }
  const auto parent = file->has_parent_path() ? file->parent_path() : std::filesystem::path(".");
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder helps the rename itself survive a power loss. The new file is already in
  // place, so a failure here is not reported.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Notebook* Store::find_notebook(std::string_view id) {
  for (auto& notebook : notebooks) {
    if (notebook.id == id) {
      return &notebook;
    }
  }
  return nullptr;
}

std::optional<std::pair<const Notebook*, const Json*>> Store::find_word(std::string_view id) const {
  for (const auto& notebook : notebooks) {
    for (const auto& word : notebook.words) {
      const auto found = word.find("id");
      // from_json() does not check that a word's id is a string, so that is tested before get_ref,
      // which would throw.
      if (found != word.end() && found->is_string() && found->get_ref<const std::string&>() == id) {
        return std::pair{&notebook, &word};
      }
    }
  }
  return std::nullopt;
}

Session* Store::find_session_by_refresh(std::string_view digest) {
  for (auto& session : sessions) {
    // Takes the same time wherever the texts differ, unlike ==, which may return at the first
    // differing byte.
    if (equal_in_constant_time(session.refresh_digest, digest)) {
      return &session;
    }
  }
  return nullptr;
}

// Kept apart from the current-digest lookup so a caller can tell an outdated token from an unknown
// one.
Session* Store::find_session_by_retired(std::string_view digest) {
  for (auto& session : sessions) {
    for (const auto& retired : session.retired_digests) {
      if (equal_in_constant_time(retired, digest)) {
        return &session;
      }
    }
  }
  return nullptr;
}

Session* Store::find_session(std::string_view id) {
  for (auto& session : sessions) {
    if (session.id == id) {
      return &session;
    }
  }
  return nullptr;
}

void Store::remove_session(std::string_view id) {
  // The retired digests go with the session, so its old tokens then match nothing. An unknown id
  // changes nothing.
  std::erase_if(sessions, [&](const Session& session) { return session.id == id; });
}

Json Store::to_json(bool with_sessions) const {
  Json root = {{"format", data_format}, {"user", user_json(user)}};
  Json items = Json::array();
  for (const auto& notebook : notebooks) {
    Json item = notebook_json(notebook);
    // The count follows from the words, so it is not stored; from_json() does not read it.
    item.erase("wordCount");
    item["words"] = notebook.words;
    items.push_back(std::move(item));
  }
  root["notebooks"] = std::move(items);
  if (with_sessions) {
    Json list = Json::array();
    for (const auto& session : sessions) {
      list.push_back({{"id", session.id},
                      {"refreshDigest", session.refresh_digest},
                      {"retiredDigests", session.retired_digests},
                      {"device", session.device},
                      {"createdAt", session.created_at}});
    }
    root["sessions"] = std::move(list);
  }
  return root;
}

}  // namespace tobrin::devservice
