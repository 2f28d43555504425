// The JSON form of the records commands answer with, keys in declared order.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

#include "core/model/capture.h"

namespace tobrin::commands {

// {"text","context","app","permission","via"}; the bounds are never sent.
nlohmann::ordered_json capture_json(const std::optional<capture::Capture>& capture);

}  // namespace tobrin::commands
