// Private: the two trees the record readers walk, from platform/json_reading.
#pragma once

#include "platform/json_reading/tree.hpp"
#include "vimo/config/forma_json.hpp"

namespace vimo::config::detail {

using platform::json_reading::JsonView;
using platform::json_reading::Kind;
using platform::json_reading::kMaxDepth;
using platform::json_reading::Member;
using platform::json_reading::Node;
using platform::json_reading::NodeView;
using platform::json_reading::parse_node;
using platform::json_reading::Status;

}  // namespace vimo::config::detail
