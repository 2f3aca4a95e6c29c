// Private: the two trees the record readers walk. A value tree (nlohmann::json,
// one value per key) and the document tree parsed from text, which keeps object
// members in document order with their repeats so that the readers can see them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result/result.hpp"
#include "vimo/config/json_form.hpp"

namespace vimo::config::detail {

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
};

struct Miembro {
  std::string clave;
  Nodo valor;
};

// Deepest nesting of arrays and objects accepted from text.
inline constexpr std::size_t kProfundidadMaxima = 127;

platform::Result<Nodo, JsonError> parse_nodo(std::string_view bytes);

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

// Read-only view of a document tree node.
class VistaNodo {
 public:
  static constexpr bool kDesdeTexto = true;
  explicit VistaNodo(const Nodo& n) : n_(&n) {}

  Tipo tipo() const { return n_->tipo; }
  bool flag() const { return n_->flag; }
  std::uint64_t u() const { return n_->u; }
  std::int64_t i() const { return n_->i; }
  double f() const { return n_->f; }
  std::string_view s() const { return n_->s; }
  std::size_t tam() const { return n_->elementos.size(); }
  VistaNodo elemento(std::size_t k) const { return VistaNodo(n_->elementos[k]); }

  template <class F>
  Estado cada_miembro(F&& f) const {
    for (const Miembro& m : n_->miembros) {
      Estado e = f(std::string_view(m.clave), VistaNodo(m.valor));
      if (!e) return e;
    }
    return {};
  }

 private:
  const Nodo* n_;
};

}  // namespace vimo::config::detail
