// Private: the two trees the record readers walk, from platform/lectura_json.
#pragma once

#include "platform/lectura_json/arbol.hpp"
#include "vimo/config/json_form.hpp"

namespace vimo::config::detail {

using platform::lectura_json::Estado;
using platform::lectura_json::kProfundidadMaxima;
using platform::lectura_json::Miembro;
using platform::lectura_json::Nodo;
using platform::lectura_json::parse_nodo;
using platform::lectura_json::Tipo;
using platform::lectura_json::VistaJson;
using platform::lectura_json::VistaNodo;

}  // namespace vimo::config::detail
