#include "platform/lectura_json/arbol.hpp"

#include <string>
#include <utility>

#include "vimo/config/json_form.hpp"

namespace vimo::config {

platform::Result<nlohmann::json, JsonError> parse_valor(std::string_view bytes) {
  namespace lj = platform::lectura_json;
  using json = nlohmann::json;
  if (lj::empieza_con_bom(bytes)) return platform::Err(lj::error_bom());
  // Straight into the value tree (no document tree in between: hostile files stay cheap).
  bool profundo = false;
  const json::parser_callback_t vigilar = [&](int depth, json::parse_event_t ev, json& parsed) {
    if (ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) {
      if (static_cast<std::size_t>(depth) >= lj::kProfundidadMaxima) {
        profundo = true;
        return false;
      }
    } else if (ev == json::parse_event_t::value && parsed.type() == json::value_t::number_integer &&
               parsed.get<std::int64_t>() == 0) {
      parsed = -0.0;  // "-0": a float, as in the document tree
    }
    return true;
  };
  try {
    json j = json::parse(bytes.data(), bytes.data() + bytes.size(), vigilar, true);
    if (profundo)
      return platform::Err(JsonError{JsonErrorKind::Syntax, "recursion limit exceeded"});
    return j;
  } catch (const json::exception& e) {
    return platform::Err(JsonError{JsonErrorKind::Syntax, lj::sin_etiqueta(e.what())});
  }
}

}  // namespace vimo::config
