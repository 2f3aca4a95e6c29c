#include "vimo/config/internal/arbol.hpp"

#include <string>
#include <utility>

namespace vimo::config::detail {
namespace {

// Drops the library's "[json.exception.parse_error.101] " tag from its messages.
std::string sin_etiqueta(std::string m) {
  if (const auto p = m.find("] "); !m.empty() && m[0] == '[' && p != std::string::npos) {
    m.erase(0, p + 2);
  }
  return m;
}

bool empieza_con_bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

JsonError error_bom() {
  // The library would skip a byte-order mark; settings files are plain JSON.
  return {JsonErrorKind::Syntax, "expected value at line 1 column 1"};
}

// Builds the document tree, keeping repeated keys, and bounds the nesting.
class Constructor {
 public:
  using json = nlohmann::json;

  bool null() { return colocar(Nodo{}) != nullptr; }
  bool boolean(bool v) {
    Nodo n;
    n.tipo = Tipo::Bool;
    n.flag = v;
    return colocar(std::move(n)) != nullptr;
  }
  bool number_integer(json::number_integer_t v) {
    Nodo n;
    if (v == 0) {
      // Only "-0" arrives here with 0; it is a float, as a fraction would be.
      n.tipo = Tipo::Float;
      n.f = -0.0;
    } else {
      n.tipo = Tipo::Negativo;
      n.i = v;
    }
    return colocar(std::move(n)) != nullptr;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Nodo n;
    n.tipo = Tipo::Unsigned;
    n.u = v;
    return colocar(std::move(n)) != nullptr;
  }
  bool number_float(json::number_float_t v, const std::string&) {
    Nodo n;
    n.tipo = Tipo::Float;
    n.f = v;
    return colocar(std::move(n)) != nullptr;
  }
  bool string(std::string& v) {
    Nodo n;
    n.tipo = Tipo::String;
    n.s = std::move(v);
    return colocar(std::move(n)) != nullptr;
  }
  bool binary(json::binary_t&) {
    error_ = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) { return abrir(Tipo::Object); }
  bool key(std::string& k) {
    pila_.back()->miembros.push_back(Miembro{std::move(k), Nodo{}});
    return true;
  }
  bool end_object() {
    pila_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return abrir(Tipo::Array); }
  bool end_array() {
    pila_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = sin_etiqueta(ex.what());
    return false;
  }

  Nodo& raiz() { return raiz_; }
  const std::string& error() const { return error_; }

 private:
  Nodo* colocar(Nodo&& n) {
    if (pila_.empty()) {
      raiz_ = std::move(n);
      return &raiz_;
    }
    Nodo* padre = pila_.back();
    if (padre->tipo == Tipo::Array) {
      padre->elementos.push_back(std::move(n));
      return &padre->elementos.back();
    }
    padre->miembros.back().valor = std::move(n);
    return &padre->miembros.back().valor;
  }
  bool abrir(Tipo t) {
    if (pila_.size() >= kProfundidadMaxima) {
      error_ = "recursion limit exceeded";
      return false;
    }
    Nodo n;
    n.tipo = t;
    // Ancestors stay put: a parent's vector only grows after this child is closed.
    pila_.push_back(colocar(std::move(n)));
    return true;
  }

  Nodo raiz_;
  std::vector<Nodo*> pila_;
  std::string error_;
};

}  // namespace

platform::Result<Nodo, JsonError> parse_nodo(std::string_view bytes) {
  if (empieza_con_bom(bytes)) return platform::Err(error_bom());
  Constructor c;
  const bool ok = nlohmann::json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &c,
                                            nlohmann::json::input_format_t::json, true);
  if (!ok) {
    std::string msg = c.error().empty() ? std::string("invalid JSON") : c.error();
    return platform::Err(JsonError{JsonErrorKind::Syntax, std::move(msg)});
  }
  return std::move(c.raiz());
}

}  // namespace vimo::config::detail

namespace vimo::config {

platform::Result<nlohmann::json, JsonError> parse_valor(std::string_view bytes) {
  using json = nlohmann::json;
  if (detail::empieza_con_bom(bytes)) return platform::Err(detail::error_bom());
  // Straight into the value tree (no document tree in between: hostile files stay cheap).
  bool profundo = false;
  const json::parser_callback_t vigilar = [&](int depth, json::parse_event_t ev, json& parsed) {
    if (ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) {
      if (static_cast<std::size_t>(depth) >= detail::kProfundidadMaxima) {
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
    return platform::Err(JsonError{JsonErrorKind::Syntax, detail::sin_etiqueta(e.what())});
  }
}

}  // namespace vimo::config
