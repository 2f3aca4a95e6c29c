#include "platform/lectura_json/arbol.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace platform::lectura_json {
namespace {

// A byte iterator that tells how far the parser has read: nlohmann's SAX events carry
// no position, so the document tree takes its nodes' offsets from here.
class Contador {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  Contador(const char* p, const char** leido) : p_(p), leido_(leido) {}
  reference operator*() const { return *p_; }
  Contador& operator++() {
    ++p_;
    *leido_ = p_;
    return *this;
  }
  Contador operator++(int) {
    Contador c = *this;
    ++*this;
    return c;
  }
  friend bool operator==(const Contador& a, const Contador& b) { return a.p_ == b.p_; }

 private:
  const char* p_;
  const char** leido_;
};

// Builds the document tree, keeping repeated keys, and bounds the nesting.
class Constructor {
 public:
  using json = nlohmann::json;

  Constructor(const char* inicio, const char* const* leido) : inicio_(inicio), leido_(leido) {}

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
  bool parse_error(std::size_t leidos, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = sin_etiqueta(ex.what());
    leidos_ = leidos;
    return false;
  }

  Nodo& raiz() { return raiz_; }
  const std::string& error() const { return error_; }
  // Offset of the reader's own error (the library's messages carry their own).
  std::optional<std::size_t> donde() const { return donde_; }
  // Bytes the library had read when it met its error.
  std::size_t leidos() const { return leidos_; }

 private:
  std::size_t leido() const { return static_cast<std::size_t>(*leido_ - inicio_); }

  Nodo* colocar(Nodo&& n) {
    n.fin = leido();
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
      donde_ = leido();
      return false;
    }
    Nodo n;
    n.tipo = t;
    // Ancestors stay put: a parent's vector only grows after this child is closed.
    pila_.push_back(colocar(std::move(n)));
    return true;
  }

  const char* inicio_;
  const char* const* leido_;
  Nodo raiz_;
  std::vector<Nodo*> pila_;
  std::string error_;
  std::optional<std::size_t> donde_;
  std::size_t leidos_ = 0;
};

// Stands in for a NUL: a control byte the library refuses in every place.
constexpr char kEnLugarDeNul = '\x01';

}  // namespace

std::string sin_etiqueta(std::string m) {
  if (const auto p = m.find("] "); !m.empty() && m[0] == '[' && p != std::string::npos) {
    m.erase(0, p + 2);
  }
  return m;
}

SinNul::SinNul(std::string_view bytes) : texto_(bytes), primer_nul_(bytes.find('\0')) {
  if (primer_nul_ == std::string_view::npos) return;
  copia_.assign(bytes);
  std::replace(copia_.begin(), copia_.end(), '\0', kEnLugarDeNul);
  texto_ = copia_;
}

std::string SinNul::mensaje(std::string m, std::size_t leidos) const {
  m = sin_etiqueta(std::move(m));
  // Only the first NUL can be where the library stopped.
  if (primer_nul_ == std::string_view::npos || leidos != primer_nul_ + 1) return m;
  const auto cambiar = [&m](std::size_t p, std::string_view antes, std::string_view despues) {
    if (p != std::string::npos) m.replace(p, antes.size(), despues);
  };
  constexpr std::string_view kEscapeOtro = "U+0001 (SOH) must be escaped to \\u0001";
  cambiar(m.find(kEscapeOtro), kEscapeOtro, "U+0000 (NUL) must be escaped to \\u0000");
  // The byte last read ends what the message shows of the text.
  cambiar(m.rfind("<U+0001>"), "<U+0001>", "<U+0000>");
  return m;
}

bool empieza_con_bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

JsonError error_bom() {
  // The library would skip a byte-order mark; our files are plain JSON.
  return {JsonErrorKind::Syntax, "expected value at line 1 column 1"};
}

std::string posicion(std::string_view texto, std::size_t byte) {
  if (byte > texto.size()) byte = texto.size();
  std::size_t linea = 1;
  std::size_t inicio_linea = 0;
  for (std::size_t k = 0; k < byte; ++k) {
    if (texto[k] == '\n') {
      ++linea;
      inicio_linea = k + 1;
    }
  }
  // The column of the last byte read, as the library's own messages count it.
  const std::size_t columna = byte > inicio_linea ? byte - inicio_linea : 1;
  return " at line " + std::to_string(linea) + " column " + std::to_string(columna);
}

platform::Result<Nodo, JsonError> parse_nodo(std::string_view bytes, Ubicacion ubicacion) {
  if (empieza_con_bom(bytes)) return platform::Err(error_bom());
  const SinNul sin_nul(bytes);
  const std::string_view t = sin_nul.texto();
  const char* leido = t.data();
  Constructor c(t.data(), &leido);
  const bool ok =
      nlohmann::json::sax_parse(Contador(t.data(), &leido), Contador(t.data() + t.size(), &leido),
                                &c, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    std::string msg =
        c.error().empty() ? std::string("invalid JSON") : sin_nul.mensaje(c.error(), c.leidos());
    if (ubicacion == Ubicacion::Con && c.donde()) msg += posicion(bytes, *c.donde());
    return platform::Err(JsonError{JsonErrorKind::Syntax, std::move(msg)});
  }
  return std::move(c.raiz());
}

}  // namespace platform::lectura_json
