// Every command with arguments a page should never send: each argument of
// every wrong JSON type, missing, 10 MB long, with lone UTF-16 surrogates,
// and identifiers that break the rule in every way. Each is refused, and
// neither the settings file nor the service changes.
#include <map>
#include <set>

#include "service_load_test.h"

namespace tobrin::testing {
namespace {

struct Argument {
  const char* name;
  const char* type;  // "string", "nullable string", "id", "nullable id", "bool", "number", "word"
};

struct Command {
  const char* window;
  const char* name;
  std::vector<Argument> arguments;
};

// The commands that take arguments, from a window they are granted to.
const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"popup",
       "lookup",
       {{"notebookId", "id"}, {"headword", "string"}, {"hint", "nullable string"}}},
      {"popup", "add_word", {{"notebookId", "id"}, {"word", "word"}}},
      {"panel", "panel_add", {{"text", "string"}}},
      {"settings", "set_notebook", {{"notebookId", "id"}}},
      {"settings", "set_shortcut", {{"shortcut", "string"}}},
      {"settings", "set_start_on_login", {{"on", "bool"}}},
      {"settings", "accessibility", {{"request", "bool"}}},
      {"panel", "open_web", {{"wordId", "nullable id"}}},
      {"popup", "fit_popup", {{"height", "number"}}},
      {"panel", "fit_panel", {{"height", "number"}}},
  };
  return all;
}

// A value of the right type that the command accepts.
json good_value(const std::string& type) {
  if (type == "id" || type == "nullable id") return "NB0000000000000000000000EN";
  if (type == "bool") return false;
  if (type == "number") return 300;
  if (type == "word") return {{"headword", "hello"}};
  return "hello";
}

bool is_text_type(const std::string& type) {
  return type.find("string") != std::string::npos || type.ends_with("id");
}

// Values of every JSON type that the argument does not take.
std::vector<json> wrong_types(const std::string& type) {
  std::vector<json> values;
  const bool nullable = type.starts_with("nullable");
  if (!nullable) values.emplace_back(nullptr);
  if (type != "bool") values.emplace_back(true);
  if (type != "number") {
    values.emplace_back(7);
    values.emplace_back(-1.5);
  }
  if (type == "bool" || type == "number" || type == "word") values.emplace_back("text");
  values.emplace_back(json::array({"NB0000000000000000000000EN"}));
  if (type != "word") values.emplace_back(json::object({{"id", "NB0000000000000000000000EN"}}));
  return values;
}

// Identifiers that break the rule: exactly 26 of 0-9 and A-Z.
std::vector<std::string> broken_identifiers() {
  return {
      "",
      "NB000000000000000000000EN",    // 25
      "NB00000000000000000000000EN",  // 27
      "nb0000000000000000000000en",   // lower case
      "NB00000000000000000000-0EN",
      "NB00000000000000000000 0EN",
      "../../../../../../../../..",
      "NB0000000000000000000000E\n",
      std::string("NB000000000000\0000000000EN", 26),
      "NB00000000000000000000000\xc3\x89",  // 26 characters, one of them not A-Z
      "ＮＢ000000000000000000000000",       // full-width letters
      "NB0000000000000000000000EN/words",
      "NB0000000000000000000000EN?x=1",
      std::string(10 << 20, 'A'),
  };
}

struct Row {
  std::string what;
  std::string line;                      // the JSON line as sent
  bool line_refused = false;             // not JSON at all: the reader refuses the whole line
  std::optional<std::string> rejection;  // the exact text, when it is a documented kind
  // Passes every check of the native side and is refused by the service
  // (a body over its 64 KiB limit), which changes nothing.
  bool reaches_service = false;
};

std::vector<Row> hostile_rows() {
  std::vector<Row> rows;
  const std::string ten_mb(10 << 20, 'x');
  for (const auto& command : commands()) {
    auto base = [&] {
      json args = json::object();
      for (const auto& argument : command.arguments)
        args[argument.name] = good_value(argument.type);
      return args;
    };
    auto add = [&](const std::string& what, const json& args, std::optional<std::string> kind,
                   bool reaches_service = false) {
      rows.push_back(
          {std::string(command.name) + ": " + what,
           json{{"window", command.window}, {"cmd", command.name}, {"args", args}}.dump(), false,
           std::move(kind), reaches_service});
    };
    json not_an_object = json{{"window", command.window}, {"cmd", command.name}};
    not_an_object["args"] = json::array({base()});
    rows.push_back({std::string(command.name) + ": arguments not an object", not_an_object.dump(),
                    false, std::nullopt, false});

    for (const auto& argument : command.arguments) {
      const std::string type = argument.type;
      for (const auto& wrong : wrong_types(type)) {
        json args = base();
        args[argument.name] = wrong;
        add(std::string(argument.name) + " = " + wrong.dump(), args, std::nullopt);
      }
      if (!type.starts_with("nullable")) {
        json args = base();
        args.erase(argument.name);
        add(std::string(argument.name) + " missing", args, std::nullopt);
      }
      if (type.ends_with("id")) {
        for (const auto& id : broken_identifiers()) {
          json args = base();
          args[argument.name] = id;
          add(std::string(argument.name) + " = broken identifier of " + std::to_string(id.size()) +
                  " bytes",
              args, "error");
        }
      }
      if (type == "string" || type == "nullable string") {
        // Free text has no length rule of its own. A shortcut the hotkey
        // facility cannot read is its refusal ("taken"; the harness's fake
        // reads anything), a typed word is cut to 1000 characters when its
        // card opens, a hint is only a hint; a word goes to the service,
        // which refuses such a body.
        if (std::string(command.name) == "lookup" && std::string(argument.name) == "headword") {
          json args = base();
          args[argument.name] = ten_mb;
          add(std::string(argument.name) + " of 10 MB", args, "error", true);
        }
      }
      if (is_text_type(type)) {
        // Lone halves of a surrogate pair, as a page's JSON.stringify writes them.
        for (const std::string lone : {"\\ud800", "\\udfff", "a\\udc00b", "\\ud83d\\ud83d"}) {
          json args = base();
          args[argument.name] = "@@";
          std::string line =
              json{{"window", command.window}, {"cmd", command.name}, {"args", args}}.dump();
          line.replace(line.find("@@"), 2, lone);
          rows.push_back({std::string(command.name) + ": " + argument.name + " with " + lone, line,
                          true, std::nullopt, false});
        }
      }
    }
  }
  // The word object against the rules on the native side.
  const std::vector<std::pair<std::string, json>> words = {
      {"word a string", "hello"},
      {"word an array", json::array({{{"headword", "hello"}}})},
      {"word null", nullptr},
      {"headword missing", {{"memo", "Seen in Notes"}}},
      {"headword empty", {{"headword", ""}}},
      {"headword blank", {{"headword", " \t\n "}}},
      {"headword a number", {{"headword", 5}}},
      {"headword null", {{"headword", nullptr}}},
      {"memo null", {{"headword", "hello"}, {"memo", nullptr}}},
      {"memo of 501 characters", {{"headword", "hello"}, {"memo", std::string(501, 'm')}}},
      {"memo of 10 MB", {{"headword", "hello"}, {"memo", ten_mb}}},
      {"memo a number", {{"headword", "hello"}, {"memo", 1}}},
  };
  auto add_word_row = [&](const std::string& what, const json& word, bool reaches_service) {
    rows.push_back({"add_word: " + what,
                    json{{"window", "popup"},
                         {"cmd", "add_word"},
                         {"args", {{"notebookId", "NB0000000000000000000000EN"}, {"word", word}}}}
                        .dump(),
                    false, "error", reaches_service});
  };
  for (const auto& [what, word] : words) add_word_row(what, word, false);
  add_word_row("headword of 10 MB", {{"headword", ten_mb}}, true);
  return rows;
}

TEST_F(ServiceLoad, HostileArgumentsAreRefusedAndChangeNothing) {
  auto harness = start_harness();
  // Signed in and settled: a state call has refreshed the session.
  harness->send({{"id", 1}, {"window", "settings"}, {"cmd", "state"}});
  ASSERT_TRUE(harness->answer(1));
  harness->send({{"id", 2},
                 {"window", "settings"},
                 {"cmd", "set_notebook"},
                 {"args", {{"notebookId", "NB0000000000000000000000RU"}}}});
  ASSERT_TRUE(harness->answer(2));
  const auto settings_before = read_file(config_ / "settings.json");
  const auto data_before = admin("GET", "/__admin/data").body;
  const auto seq_before = last_seq();
  const auto lines_before = harness->lines().size();

  const auto rows = hostile_rows();
  constexpr int first_id = 1000;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    auto line = rows[index].line;
    line.insert(1, "\"id\":" + std::to_string(first_id + index) + ",");
    harness->send_raw(line);
  }
  // A well-formed call after them all: every line before it has been read.
  harness->send({{"id", 3}, {"window", "settings"}, {"cmd", "get_settings"}});
  ASSERT_TRUE(harness->answer(3, std::chrono::seconds(120)));

  for (std::size_t index = 0; index < rows.size(); ++index) {
    const auto& row = rows[index];
    const int id = first_id + static_cast<int>(index);
    const auto answer = harness->answer(id, std::chrono::seconds(row.line_refused ? 0 : 60));
    if (row.line_refused) {
      EXPECT_FALSE(answer) << row.what << ": " << answer->dump();
      continue;
    }
    ASSERT_TRUE(answer) << row.what << ": no answer";
    ASSERT_TRUE(answer->contains("err")) << row.what << ": " << answer->dump().substr(0, 300);
    if (row.rejection) {
      EXPECT_EQ((*answer)["err"], *row.rejection) << row.what;
    }
  }

  EXPECT_EQ(read_file(config_ / "settings.json"), settings_before);
  EXPECT_EQ(admin("GET", "/__admin/data").body, data_before);
  // Nothing reached the service's log: the over-long bodies of the rows that
  // pass the native checks are refused (413) before it records a request.
  EXPECT_TRUE(requests_since(seq_before, "").empty());
  for (std::size_t index = lines_before; index < harness->lines().size(); ++index) {
    const auto& line = harness->lines()[index];
    EXPECT_FALSE(line.contains("open") || line.contains("event") || line.contains("secret") ||
                 (line.contains("op") && line["op"] == "show"))
        << "a refused call acted: " << line.dump().substr(0, 300);
  }
  harness->close_input();
  EXPECT_EQ(harness->wait_exit(), 0);
}

}  // namespace
}  // namespace tobrin::testing
