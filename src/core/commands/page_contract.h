// The command surface as the pages must see it, written out from the command
// table and the rejection kinds themselves: the pages' bridge is checked
// against it.
#pragma once

#include <nlohmann/json.hpp>

namespace tobrin::commands {

// {"commands":[{"name","callers":[labels],"arguments":[{"key","type","nullable"}]}],
//  "rejections":[texts]}, rows in table order, each rejection text once.
nlohmann::ordered_json page_contract();

}  // namespace tobrin::commands
