// The two trees the record readers walk: a value tree (nlohmann::json, one value per
// key) and the document tree parsed from text over nlohmann's SAX interface, which
// keeps object members in document order with their repeats, so that a reader can
// refuse a repeated key, and bounds the nesting so that hostile text cannot exhaust
// the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lectura_json/error.hpp"
#include "platform/result/result.hpp"

namespace platform::lectura_json {

enum class Tipo { Null, Bool, Unsigned, Negativo, Float, String, Array, Object, Bytes };

struct Miembro;

struct Nodo {
  Tipo tipo = Tipo::Null;
  bool flag = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string s;
  std::vector<Nodo> elementos;
  std::vector<Miembro> miembros;
  // Bytes of the text the parser had read when it met this value (just past a scalar,
  // past the opening bracket of an array or object): where an error about it points.
  std::size_t fin = 0;
};

struct Miembro {
  std::string clave;
  Nodo valor;
};

// Deepest nesting of arrays and objects accepted from text.
inline constexpr std::size_t kProfundidadMaxima = 127;

// Whether a parse error names its position in the text: the library's own errors always
// do; with `Con`, the reader's (nesting too deep) get the suffix of `posicion` too.
enum class Ubicacion { Sin, Con };

// Parses one JSON value; only white space may follow it. A leading byte-order mark is
// refused, as is invalid UTF-8 in strings.
platform::Result<Nodo, JsonError> parse_nodo(std::string_view bytes,
                                             Ubicacion ubicacion = Ubicacion::Sin);

// " at line L column C" for the number of bytes read from the text: lines counted from
// 1 at LF, C the column in bytes of the last byte read (1 at the start of a line).
std::string posicion(std::string_view texto, std::size_t byte);

// The parse error of a text that starts with a byte-order mark.
JsonError error_bom();
bool empieza_con_bom(std::string_view bytes);

// Drops the library's "[json.exception.parse_error.101] " tag from its messages.
std::string sin_etiqueta(std::string mensaje);

// The text as the library is given it. Its lexer takes a NUL byte for the end of the
// input, so that "1" followed by a NUL and anything at all would read as 1: each NUL is
// handed over as another control byte, which the library refuses wherever it stands, and
// an error met at the first one names the NUL again.
class SinNul {
 public:
  explicit SinNul(std::string_view bytes);
  SinNul(const SinNul&) = delete;
  SinNul& operator=(const SinNul&) = delete;

  std::string_view texto() const { return texto_; }
  // The library's message (its tag dropped) of an error after `leidos` bytes.
  std::string mensaje(std::string mensaje, std::size_t leidos) const;

 private:
  std::string copia_;  // only when the text holds a NUL
  std::string_view texto_;
  std::size_t primer_nul_;
};

using Estado = platform::Result<void, JsonError>;

// Read-only view of a value tree node.
class VistaJson {
 public:
  static constexpr bool kDesdeTexto = false;
  explicit VistaJson(const nlohmann::json& j) : j_(&j) {}

  Tipo tipo() const {
    using V = nlohmann::json::value_t;
    switch (j_->type()) {
      case V::boolean:
        return Tipo::Bool;
      case V::number_unsigned:
        return Tipo::Unsigned;
      case V::number_integer:
        return j_->get<std::int64_t>() >= 0 ? Tipo::Unsigned : Tipo::Negativo;
      case V::number_float:
        return Tipo::Float;
      case V::string:
        return Tipo::String;
      case V::array:
        return Tipo::Array;
      case V::object:
        return Tipo::Object;
      case V::binary:
        return Tipo::Bytes;
      case V::null:
      case V::discarded:
        break;
    }
    return Tipo::Null;
  }
  bool flag() const { return j_->get<bool>(); }
  std::uint64_t u() const {
    return j_->is_number_unsigned() ? j_->get<std::uint64_t>()
                                    : static_cast<std::uint64_t>(j_->get<std::int64_t>());
  }
  std::int64_t i() const { return j_->get<std::int64_t>(); }
  double f() const { return j_->get<double>(); }
  std::string_view s() const { return j_->get_ref<const std::string&>(); }
  std::size_t tam() const { return j_->size(); }
  VistaJson elemento(std::size_t k) const { return VistaJson((*j_)[k]); }
  // A value tree has no text to point into.
  JsonError situar(JsonError e) const { return e; }

  template <class F>
  Estado cada_miembro(F&& f) const {
    for (const auto& [k, v] : j_->get_ref<const nlohmann::json::object_t&>()) {
      Estado e = f(std::string_view(k), VistaJson(v));
      if (!e) return e;
    }
    return {};
  }

 private:
  const nlohmann::json* j_;
};

// Read-only view of a document tree node. Given the text the tree was parsed from,
// `situar` adds the node's position to an error found in it; without, errors stay bare.
class VistaNodo {
 public:
  static constexpr bool kDesdeTexto = true;
  explicit VistaNodo(const Nodo& n) : n_(&n) {}
  VistaNodo(const Nodo& n, std::string_view fuente) : n_(&n), fuente_(fuente), ubicar_(true) {}

  Tipo tipo() const { return n_->tipo; }
  bool flag() const { return n_->flag; }
  std::uint64_t u() const { return n_->u; }
  std::int64_t i() const { return n_->i; }
  double f() const { return n_->f; }
  std::string_view s() const { return n_->s; }
  std::size_t tam() const { return n_->elementos.size(); }
  VistaNodo elemento(std::size_t k) const { return hijo(n_->elementos[k]); }
  JsonError situar(JsonError e) const {
    if (ubicar_) e.message += posicion(fuente_, n_->fin);
    return e;
  }

  template <class F>
  Estado cada_miembro(F&& f) const {
    for (const Miembro& m : n_->miembros) {
      Estado e = f(std::string_view(m.clave), hijo(m.valor));
      if (!e) return e;
    }
    return {};
  }

 private:
  VistaNodo hijo(const Nodo& n) const {
    VistaNodo v(n);
    v.fuente_ = fuente_;
    v.ubicar_ = ubicar_;
    return v;
  }

  const Nodo* n_;
  std::string_view fuente_;
  bool ubicar_ = false;
};

}  // namespace platform::lectura_json
