/*
 * Parses and checks dates and exchange rates, writes them, provenances and rate errors as text,
 * and applies a rate to an amount. Text comes in through the date parser and the rate reader,
 * which answer bad input with an empty optional or a typed error. The converter then takes such a
 * rate and checks the currencies before it multiplies. Nothing here keeps state between calls.
 */
#include "sorvek/core/origen.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "sorvek/core/texto_p.hpp"
#include "sorvek/expr/dimension.hpp"

namespace sorvek::core::origen {

namespace {

// A century is a leap year only when 400 divides it: 2000 is, 1900 is not. Zero and negative years
// work too, since remainders are only compared with zero.
bool bisiesto(std::int32_t a) noexcept { return a % 400 == 0 || (a % 4 == 0 && a % 100 != 0); }

// A month outside 1 to 12 would get 31 days, so the caller must check the month first.
std::uint32_t dias_del_mes(std::int32_t a, std::uint32_t m) noexcept {
  switch (m) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return bisiesto(a) ? 29 : 28;
    default:
      return 31;
  }
}

// An optional "+", then one or more ASCII digits, nothing else, no overflow.
template <class T>
std::optional<T> entero(std::string_view s) {
  // std::from_chars takes no leading plus, so one is removed here; a second one fails the digit
  // check below.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // This also refuses a minus, which std::from_chars would accept for a signed type.
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Fecha> Fecha::nueva(std::int32_t año, std::uint32_t mes, std::uint32_t día) {
  // The month tests come before the call that relies on them. For 2023-02-29 the day is 29 against
  // a limit of 28, so there is no date.
  if (mes < 1 || mes > 12 || día < 1 || día > dias_del_mes(año, mes)) return std::nullopt;
  return Fecha(año, mes, día);
}

std::optional<Fecha> Fecha::parsear(std::string_view texto) {
  std::vector<std::string_view> partes;
  std::size_t ini = 0;
  // Splits at every hyphen, keeping empty parts. "-0005-01-01" gives four parts, the first one
  // empty, so negative years are refused here although they can be built from numbers.
  while (true) {
    std::size_t g = texto.find('-', ini);
    partes.push_back(texto.substr(ini, g == std::string_view::npos ? g : g - ini));
    if (g == std::string_view::npos) break;
    ini = g + 1;
  }
  if (partes.size() != 3) return std::nullopt;
  auto a = entero<std::int32_t>(partes[0]);
  auto m = entero<std::uint32_t>(partes[1]);
  auto d = entero<std::uint32_t>(partes[2]);
  if (!a || !m || !d) return std::nullopt;
  return nueva(*a, *m, *d);
}

std::string a_texto(const Fecha& f) {
  // The sign is written apart so that the padding counts digits only: year -5 gives "-0005".
  // Widening to 64 bits first matters because negating the smallest 32-bit year would overflow.
  if (f.año() < 0)
    return fmt::format("-{:04}-{:02}-{:02}", -static_cast<std::int64_t>(f.año()), f.mes(), f.día());
  return fmt::format("{:04}-{:02}-{:02}", f.año(), f.mes(), f.día());
}

std::uint8_t Origen::fuerza() const noexcept {
  struct Fuerza {
    std::uint8_t operator()(const variante::Tecleado&) const { return 0; }
    std::uint8_t operator()(const variante::Fechado&) const { return 1; }
    std::uint8_t operator()(const variante::Documento&) const { return 2; }
    std::uint8_t operator()(const variante::Atestado&) const { return 3; }
    // Derived provenance has no strength; callers collapse it first.
    std::uint8_t operator()(const variante::Derivado&) const { return 0; }
  };
  // Strength does not follow the variant order, where Fechado comes last yet ranks 1, so the
  // variant index cannot stand in for it.
  return visitar(Fuerza{});
}

std::string hex_corto(const Bytes32& bytes) {
  std::string s;
  // The two-digit width keeps leading zeros: byte 10 gives "0a".
  for (std::size_t i = 0; i < 8; ++i) s += fmt::format("{:02x}", bytes[i]);
  s += "…";
  return s;
}

std::string a_texto(const Origen& o) {
  struct V {
    std::string operator()(const variante::Tecleado&) const { return "tecleado"; }
    std::string operator()(const variante::Derivado&) const { return "derivado"; }
    std::string operator()(const variante::Documento& d) const {
      return fmt::format("documento {} ({})", hex_corto(d.hash), d.ruta);
    }
    std::string operator()(const variante::Atestado& a) const {
      return fmt::format("firmado {} por {}", hex_corto(a.hash), hex_corto(a.clave));
    }
    std::string operator()(const variante::Fechado& f) const {
      return fmt::format("fechado {} ({})", a_texto(f.fecha), f.fuente);
    }
  };
  return o.visitar(V{});
}

platform::Result<Tasa, ErrorTasa> Tasa::desde_registro(std::string_view par, expr::Magnitud valor,
                                                       std::string_view fuente,
                                                       std::optional<std::string_view> fecha) {
  // Pair first, then both codes, then the date.
  const std::size_t barra = par.find('/');
  if (barra == std::string_view::npos) {
    return platform::Err(ErrorTasa{error_tasa::ParInvalido{std::string(par)}});
  }
  // Only the first slash splits, so "USD/ARS/EUR" leaves "ARS/EUR" to the currency check.
  const std::string_view de = detail::recortar(par.substr(0, barra));
  const std::string_view a = detail::recortar(par.substr(barra + 1));
  // The source code is tested first, so it is the one reported when both are bad.
  for (std::string_view lado : {de, a}) {
    if (!expr::Moneda::nueva(lado)) {
      return platform::Err(ErrorTasa{error_tasa::MonedaInvalida{std::string(lado)}});
    }
  }
  if (!fecha) return platform::Err(ErrorTasa{error_tasa::SinFecha{}});
  // Unlike the codes and the source, the date is not trimmed: a space around it makes it invalid.
  auto f = Fecha::parsear(*fecha);
  if (!f) return platform::Err(ErrorTasa{error_tasa::FechaInvalida{std::string(*fecha)}});
  // The views are copied into strings here, so the rate does not depend on the caller's text.
  return Tasa{std::string(de), std::string(a), std::string(detail::recortar(fuente)), valor, *f};
}

std::string ErrorTasa::texto() const {
  struct V {
    std::string operator()(const error_tasa::SinFecha&) const {
      return "tasa sin fecha — «100 USD a 36,50» sin decir cuándo no es un dato, es una "
             "afirmación";
    }
    std::string operator()(const error_tasa::FechaInvalida& e) const {
      return fmt::format("{} no es una fecha (la forma es AAAA-MM-DD)", detail::citado(e.texto));
    }
    std::string operator()(const error_tasa::ParInvalido& e) const {
      return fmt::format("{} no es un par de monedas (la forma es de/a)", detail::citado(e.texto));
    }
    std::string operator()(const error_tasa::MonedaInvalida& e) const {
      return fmt::format("{} no es un código de moneda", detail::citado(e.texto));
    }
    std::string operator()(const error_tasa::ImporteSinMoneda&) const {
      return "la conversión exige un importe en moneda";
    }
    std::string operator()(const error_tasa::SinTasaVigente& e) const {
      return fmt::format("no hay tasa vigente para {} hasta {} en la tabla", e.para, e.hasta);
    }
    std::string operator()(const error_tasa::MonedaDistinta& e) const {
      return fmt::format("la tasa es de {} pero el importe es {}", e.de_tasa, e.del_importe);
    }
    std::string operator()(const error_tasa::Aritmetica& e) const { return e.error.texto(); }
  };
  return std::visit(V{}, v);
}

platform::Result<expr::Valor, ErrorTasa> convertir(const expr::Valor& importe, const Tasa& tasa) {
  if (!importe.dimension.moneda) return platform::Err(ErrorTasa{error_tasa::ImporteSinMoneda{}});
  const auto de = expr::Moneda::nueva(tasa.de);
  // A rate works in one direction: USD/ARS takes dollars and refuses pesos. The code is parsed
  // again because a rate can also be filled in by hand, and one that fails to parse is reported as
  // a mismatch.
  if (!de || !(*de == *importe.dimension.moneda)) {
    return platform::Err(
        ErrorTasa{error_tasa::MonedaDistinta{tasa.de, importe.dimension.moneda->codigo()}});
  }
  // At 36.5 ARS per USD, 100 USD become 3650 ARS. A failed multiplication is passed on inside the
  // rate error.
  auto producto = importe.magnitud.mult(tasa.valor);
  if (!producto) return platform::Err(ErrorTasa{error_tasa::Aritmetica{producto.error()}});
  const auto a = expr::Moneda::nueva(tasa.a);
  expr::Dimension dim = a ? expr::Dimension::de_moneda(*a) : expr::Dimension{};
  return expr::Valor{*producto, dim, std::nullopt};
}

}  // namespace sorvek::core::origen
