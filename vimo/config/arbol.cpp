#include <string>
#include <utility>

#include "platform/json_reading/tree.hpp"
#include "vimo/config/forma_json.hpp"

namespace vimo::config {

platform::Result<nlohmann::json, JsonError> analizar_valor(std::string_view bytes) {
  namespace lj = platform::json_reading;
  using json = nlohmann::json;
  if (lj::starts_with_bom(bytes)) return platform::Err(lj::error_bom());
  // Straight into the value tree (no document tree in between: hostile files stay cheap).
  bool profundo = false;
  const json::parser_callback_t vigilar = [&](int depth, json::parse_event_t ev, json& parsed) {
    if (ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) {
      if (static_cast<std::size_t>(depth) >= lj::kMaxDepth) {
        profundo = true;
        return false;
      }
    } else if (ev == json::parse_event_t::value && parsed.type() == json::value_t::number_integer &&
               parsed.get<std::int64_t>() == 0) {
      parsed = -0.0;  // "-0": a float, as in the document tree
    }
    return true;
  };
  const lj::NulFreeText sin_nul(bytes);
  const std::string_view t = sin_nul.text();
  const JsonError hondo{JsonErrorKind::Syntax, "recursion limit exceeded"};
  try {
    json j = json::parse(t.data(), t.data() + t.size(), vigilar, true);
    if (profundo) return platform::Err(hondo);
    return j;
  } catch (const json::parse_error& e) {
    // The document tree stops at the limit; the value tree reads on, so what it met
    // past the limit is not what went wrong first.
    if (profundo) return platform::Err(hondo);
    return platform::Err(JsonError{JsonErrorKind::Syntax, sin_nul.message(e.what(), e.byte)});
  } catch (const json::exception& e) {
    return platform::Err(JsonError{JsonErrorKind::Syntax, lj::without_tag(e.what())});
  }
}

}  // namespace vimo::config
