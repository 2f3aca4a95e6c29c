#include "sorvek/expr/magnitud.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace sorvek::expr {

using platform::Decimal;

namespace {

__extension__ typedef __int128 Int128;  // -Wpedantic: GNU extension by choice

ResultadoMagnitud desbordamiento() { return platform::Err(error::Desbordamiento{}); }

// A binary64 result, or the overflow error when it is no finite number: no
// value carries an infinity or a NaN for what is computed from it to show.
ResultadoMagnitud finito(double x) noexcept {
  if (!std::isfinite(x)) return desbordamiento();
  return Magnitud::flotante(x);
}

Int128 con_signo(const Decimal& d) noexcept {
  const auto m = static_cast<Int128>(d.mantissa());  // below 2^96, so it fits
  return d.is_negative() ? -m : m;
}

// m × 10^k in signed 128-bit arithmetic; none on overflow.
std::optional<Int128> por_potencia_de_diez(Int128 m, std::uint32_t k) noexcept {
  for (std::uint32_t i = 0; i < k; ++i) {
    if (__builtin_mul_overflow(m, Int128{10}, &m)) return std::nullopt;
  }
  return m;
}

std::optional<Int128> producto(Int128 a, Int128 b) noexcept {
  Int128 r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

// q = a / b exactly: mq × mb × 10^sa == ma × 10^(sq + sb), all normalized;
// an overflow on either side counts as not exact.
bool cociente_exacto(const Decimal& q0, const Decimal& a0, const Decimal& b0) noexcept {
  const Decimal q = q0.normalize(), a = a0.normalize(), b = b0.normalize();
  auto izq = producto(con_signo(q), con_signo(b));
  if (!izq) return false;
  izq = por_potencia_de_diez(*izq, a.scale());
  auto der = por_potencia_de_diez(con_signo(a), q.scale() + b.scale());
  return izq && der && *izq == *der;
}

// r × r == d exactly: mr² × 10^sd == md × 10^(2·sr), all normalized.
bool raiz_exacta(const Decimal& r0, const Decimal& d0) noexcept {
  const Decimal r = r0.normalize(), d = d0.normalize();
  auto izq = producto(con_signo(r), con_signo(r));
  if (!izq) return false;
  izq = por_potencia_de_diez(*izq, d.scale());
  auto der = por_potencia_de_diez(con_signo(d), 2 * r.scale());
  return izq && der && *izq == *der;
}

bool es_cero(const Magnitud& m) noexcept {
  if (const double* x = m.binario()) return *x == 0.0;  // NaN is no zero
  return std::get<0>(m.variante()).is_zero();
}

bool entero_binario(double x) noexcept { return std::trunc(x) == x && std::fabs(x) < 2147483647.0; }

std::optional<std::int32_t> entero_decimal(const Decimal& d) noexcept {
  if (!d.is_integer()) return std::nullopt;
  auto v = d.to_int64();
  if (!v || *v < std::numeric_limits<std::int32_t>::min() ||
      *v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// An exact result the decimal cannot hold, even rounded, leaves the exact
// domain: the binary64 operation on the nearest binary64 operands, and the
// overflow error only when that is no finite number either.
template <class Exacta, class Binaria>
ResultadoMagnitud operar(const Magnitud& a, const Magnitud& b, Exacta exacta, Binaria binaria) {
  const Decimal* x = a.decimal();
  const Decimal* y = b.decimal();
  if (!x || !y) return finito(binaria(a.a_f64(), b.a_f64()));
  auto r = exacta(*x, *y);
  if (!r) return finito(binaria(a.a_f64(), b.a_f64()));
  return Magnitud::exacto(*r);
}

// The binary64 nearest d^n, for a power the decimal cannot hold.
ResultadoMagnitud potencia_binaria(const Decimal& d, std::int32_t n) noexcept {
  return finito(d.pow_to_double(n));
}

}  // namespace

ResultadoMagnitud Magnitud::suma(const Magnitud& otra) const noexcept {
  return operar(
      *this, otra, [](const Decimal& x, const Decimal& y) { return x.add(y); },
      [](double x, double y) { return x + y; });
}

ResultadoMagnitud Magnitud::resta(const Magnitud& sustraendo) const noexcept {
  return operar(
      *this, sustraendo, [](const Decimal& x, const Decimal& y) { return x.sub(y); },
      [](double x, double y) { return x - y; });
}

ResultadoMagnitud Magnitud::mult(const Magnitud& otra) const noexcept {
  const Decimal* a = decimal();
  const Decimal* b = otra.decimal();
  if (!a || !b) return finito(a_f64() * otra.a_f64());
  auto p = a->mul(*b);
  if (!p) return finito(a->to_double() * b->to_double());
  // Non-zero factors whose product rounds away below the last decimal digit
  // (1e-15 × 1e-15): an exact zero would later divide by zero, binary64 holds it.
  if (p->is_zero() && !a->is_zero() && !b->is_zero())
    return flotante(a->to_double() * b->to_double());
  return exacto(*p);
}

ResultadoMagnitud Magnitud::div(const Magnitud& divisor) const noexcept {
  // A zero divisor fails whatever the dividend.
  if (es_cero(divisor)) return platform::Err(error::DivisionPorCero{});
  // Binary64 on either side makes the quotient binary64.
  const Decimal* a = decimal();
  const Decimal* b = divisor.decimal();
  if (!a || !b) return finito(a_f64() / divisor.a_f64());
  // The decimal quotient, possibly rounded.
  auto q = a->div(*b);
  if (!q) return finito(a->to_double() / b->to_double());
  // Kept exact only when it is the true quotient; otherwise binary64.
  if (cociente_exacto(*q, *a, *b)) return exacto(*q);
  return flotante(a->to_double() / b->to_double());
}

ResultadoMagnitud Magnitud::resto(const Magnitud& divisor) const noexcept {
  if (es_cero(divisor)) return platform::Err(error::DivisionPorCero{});
  const Decimal* a = decimal();
  const Decimal* b = divisor.decimal();
  if (!a || !b) return finito(std::fmod(a_f64(), divisor.a_f64()));
  auto r = a->rem(*b);
  if (!r) return desbordamiento();
  return exacto(*r);
}

ResultadoMagnitud Magnitud::pow_entero(std::int32_t n) const noexcept {
  if (const double* x = binario()) {
    // As for an exact zero: 0^-1 is 1 / 0.
    if (*x == 0.0 && n < 0) return platform::Err(error::DivisionPorCero{});
    return finito(std::pow(*x, static_cast<double>(n)));
  }
  const Decimal& d = std::get<0>(variante());
  // The exact power rounded once; binary64 when the decimal cannot hold it
  // (too large, or too long to round).
  bool redondeada = false;
  auto p = d.pow(n, &redondeada);
  if (!p) {
    if (p.error() == platform::DecimalError::DivisionByZero)
      return platform::Err(error::DivisionPorCero{});
    return potencia_binaria(d, n);
  }
  // As in mult: a non-zero power that rounds to zero leaves the exact domain.
  if (p->is_zero() && !d.is_zero()) return potencia_binaria(d, n);
  // As in div: a quotient 1 / d^-n stays exact only when it is the true one.
  if (n < 0 && redondeada) return potencia_binaria(d, n);
  return exacto(*p);
}

ResultadoMagnitud Magnitud::pow(const Magnitud& exponente) const noexcept {
  // 1. An integral exponent goes through the integer power.
  if (const double* e = exponente.binario()) {
    if (entero_binario(*e)) return pow_entero(static_cast<std::int32_t>(*e));
  } else if (auto n = entero_decimal(std::get<0>(exponente.variante()))) {
    return pow_entero(*n);
  }
  // 2. Any other in binary64; NaN means the base is outside the domain.
  const double r = std::pow(a_f64(), exponente.a_f64());
  if (std::isnan(r)) return platform::Err(error::FueraDeDominio{"^"});
  return finito(r);
}

ResultadoMagnitud Magnitud::raiz() const noexcept {
  if (const double* x = binario()) {
    if (*x < 0) return platform::Err(error::FueraDeDominio{"sqrt"});
    return finito(std::sqrt(*x));
  }
  const Decimal& d = std::get<0>(variante());
  if (d.is_negative()) return platform::Err(error::FueraDeDominio{"sqrt"});
  auto r = d.sqrt();
  if (r && raiz_exacta(*r, d)) return exacto(*r);
  return flotante(std::sqrt(d.to_double()));
}

Magnitud Magnitud::negada() const noexcept {
  if (const double* x = binario()) return flotante(-*x);
  return exacto(std::get<0>(v_).negated());
}

std::optional<std::weak_ordering> Magnitud::comparar(const Magnitud& otra) const noexcept {
  const Decimal* a = decimal();
  const Decimal* b = otra.decimal();
  if (a && b) return *a <=> *b;
  const double x = a_f64(), y = otra.a_f64();
  if (x < y) return std::weak_ordering::less;
  if (x > y) return std::weak_ordering::greater;
  if (x == y) return std::weak_ordering::equivalent;
  return std::nullopt;
}

std::optional<std::int32_t> Magnitud::entero_exacto() const noexcept {
  if (const double* x = binario()) {
    if (!entero_binario(*x)) return std::nullopt;
    return static_cast<std::int32_t>(*x);
  }
  return entero_decimal(std::get<0>(v_));
}

double Magnitud::a_f64() const noexcept {
  if (const double* x = binario()) return *x;
  return std::get<0>(v_).to_double();
}

std::optional<Decimal> Magnitud::a_decimal() const noexcept {
  if (const Decimal* d = decimal()) return *d;
  auto d = Decimal::from_double(std::get<1>(v_));
  if (!d) return std::nullopt;
  return *d;
}

namespace {

// The exponent of a C exponent form ("e-05", "e+12") as this language writes
// it: a "-" when negative, no "+" and no leading zeros.
void escribir_exponente(std::string& out, std::string_view exp) {
  if (!exp.empty() && exp.front() == '-') {
    out += '-';
    exp.remove_prefix(1);
  } else if (!exp.empty() && exp.front() == '+') {
    exp.remove_prefix(1);
  }
  while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
  out += exp;
}

void quitar_ceros(std::string_view& s) {
  while (!s.empty() && s.back() == '0') s.remove_suffix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
}

}  // namespace

void escribir_binario(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return;
  }
  // Integral and small: as an integer (so -0.0 is "0").
  if (std::trunc(x) == x && std::fabs(x) < 1e15) {
    out += std::to_string(static_cast<std::int64_t>(x));
    return;
  }
  // Ten decimals from the exact binary value, half to even, then trimmed.
  char buf[400];  // the largest binary64 has 309 integer digits
  int n = std::snprintf(buf, sizeof buf, "%.10f", x);
  std::string_view s(buf, static_cast<std::size_t>(n));
  while (!s.empty() && s.back() == '0') s.remove_suffix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  if ((s == "0" || s == "-0") && x != 0) {
    // Too small for ten decimals: d.dddde-N, the exponent without "+" or
    // leading zeros.
    n = std::snprintf(buf, sizeof buf, "%.4e", x);
    std::string_view e(buf, static_cast<std::size_t>(n));
    const auto marca = e.find('e');
    out += e.substr(0, marca + 1);
    escribir_exponente(out, e.substr(marca + 1));
    return;
  }
  out += s;
}

void escribir_legible(std::string& out, const Magnitud& m) {
  const double* x = m.binario();
  if (x == nullptr || !std::isfinite(*x) || *x == 0 || std::fabs(*x) >= 0.1) {
    escribir(out, m);
    return;
  }
  // Below 0.1 the text form's ten decimals hold fewer than ten significant
  // digits; it stands when it is the value to ten digits all the same
  // (0.05, 1.5000e-20).
  const std::size_t inicio = out.size();
  escribir_binario(out, *x);
  char diez[32];
  const int n = std::snprintf(diez, sizeof diez, "%.9e", *x);
  if (std::strtod(out.c_str() + inicio, nullptr) == std::strtod(diez, nullptr)) return;
  out.resize(inicio);
  const std::string_view e(diez, static_cast<std::size_t>(n));
  const auto marca = e.find('e');
  const int exponente = std::atoi(diez + marca + 1);
  if (exponente < -4) {
    std::string_view mantisa = e.substr(0, marca);
    quitar_ceros(mantisa);
    out += mantisa;
    out += 'e';
    escribir_exponente(out, e.substr(marca + 1));
    return;
  }
  char fijo[32];
  const int k = std::snprintf(fijo, sizeof fijo, "%.*f", 9 - exponente, *x);
  std::string_view s(fijo, static_cast<std::size_t>(k));
  quitar_ceros(s);
  out += s;
}

void escribir(std::string& out, const Magnitud& m) {
  if (const double* x = m.binario()) {
    escribir_binario(out, *x);
    return;
  }
  char buf[Decimal::kMaxTextLength];
  out.append(buf, std::get<0>(m.variante()).normalize().write(buf));
}

std::string a_texto(const Magnitud& m) {
  std::string s;
  escribir(s, m);
  return s;
}

}  // namespace sorvek::expr
