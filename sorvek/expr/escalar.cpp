/*
 * Evaluates the built-in functions and constants of the expression language over `Valor`
 * arguments. A name as typed is first reduced by `canonico` to its table spelling; `aplicar`
 * expects that spelling, turns it into an `Fn` and dispatches to a helper. The helpers check the
 * number of arguments, then dimensions, then the domain where there is one, and return the first
 * failure as an `ErrorSorvek`. Rounding works in the presentation unit and goes back to base
 * through `rearmar`, while the other functions work on base magnitudes. `aplicar` finally turns a
 * result that is not finite into an error.
 */
#include "sorvek/expr/escalar.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <utility>

#include "platform/utf8/utf8.hpp"

namespace sorvek::expr::escalar {

using platform::Decimal;
using Argumentos = std::span<const Valor>;

namespace {

// The order must match `Fn`, because `funcion` casts the index found here: "atan2" is at index 6,
// which is `Fn::Atan2`. `canonico` hands out views of these literals, which live as long as the
// program.
constexpr std::array<std::string_view, kNumFunciones> kNombres = {
    "sin",   "cos",  "tan",   "asin",      "acos",  "atan", "atan2", "sinh", "cosh",
    "tanh",  "exp",  "ln",    "log",       "log10", "log2", "sqrt",  "cbrt", "abs",
    "signo", "piso", "techo", "redondear", "min",   "max",  "mod"};

struct Alias {
  std::string_view nombre;
  // Must be spelled exactly as in `kNombres`, or `canonico` would return a name that `aplicar`
  // does not know.
  std::string_view canonico;
};

// The further names of each function, already in lower case.
constexpr Alias kAlias[] = {
    {"sen", "sin"},      {"seno", "sin"},        {"coseno", "cos"},  {"tg", "tan"},
    {"tangente", "tan"}, {"asen", "asin"},       {"arcsin", "asin"}, {"arcsen", "asin"},
    {"arccos", "acos"},  {"atg", "atan"},        {"arctan", "atan"}, {"senh", "sinh"},
    {"raiz", "sqrt"},    {"raíz", "sqrt"},       {"raiz3", "cbrt"},  {"raíz3", "cbrt"},
    {"absoluto", "abs"}, {"sign", "signo"},      {"sgn", "signo"},   {"floor", "piso"},
    {"ceil", "techo"},   {"round", "redondear"}, {"minimo", "min"},  {"mínimo", "min"},
    {"maximo", "max"},   {"máximo", "max"},      {"resto", "mod"},   {"residuo", "mod"},
};

// No name of the table has more characters; lower-casing never removes a
// character, so a longer name cannot match and is not worth case-mapping.
constexpr std::size_t kMaxCaracteres = 9;

// A new function needs an entry at the same position in `kNombres` and a case in
// `aplicar_sin_revisar`.
enum class Fn {
  Sin,
  Cos,
  Tan,
  Asin,
  Acos,
  Atan,
  Atan2,
  Sinh,
  Cosh,
  Tanh,
  Exp,
  Ln,
  Log,
  Log10,
  Log2,
  Sqrt,
  Cbrt,
  Abs,
  Signo,
  Piso,
  Techo,
  Redondear,
  Min,
  Max,
  Mod
};

// Exact comparison, without aliases or case folding: "sen" and "SIN" give none here and have to
// pass through `canonico` beforehand.
std::optional<Fn> funcion(std::string_view nombre) noexcept {
  for (std::size_t i = 0; i < kNombres.size(); ++i)
    if (kNombres[i] == nombre) return static_cast<Fn>(i);
  return std::nullopt;
}

Valor plano(Magnitud m) { return Valor::numero(m); }

// The argument's base magnitude as a binary64 (NaN when it cannot be).
double flotante_de(const Valor& v) noexcept { return v.magnitud.a_f64(); }

// The currency counts as well as the exponents, so atan2 and mod refuse two amounts in different
// currencies.
bool misma_dimension(const Dimension& a, const Dimension& b) noexcept { return a == b; }

// Where a one-argument binary64 function is defined.
enum class Dominio { Todos, Unitario, Positivos };

// `f` of one plain number, as a binary64, within its domain.
ResultadoValor una_flotante(std::string_view nombre, Argumentos args, Dominio dominio,
                            double (*f)(double)) {
  PLATFORM_TRY(auto a, uno(nombre, args));
  // The 1 is the argument's position as the error text shows it, counted from 1.
  PLATFORM_TRY(auto m, a->exigir_adimensional(nombre, 1));
  const double x = m.a_f64();
  // NaN fails every test written as "holds".
  switch (dominio) {
    case Dominio::Todos:
      // A NaN argument gets through here, and `terminado` reports the NaN that comes out of `f`.
      break;
    case Dominio::Unitario:
      PLATFORM_TRY_VOID(exigir(std::fabs(x) <= 1.0, nombre));
      break;
    case Dominio::Positivos:
      // Zero has to be refused before the call: its logarithm is minus infinity, which `terminado`
      // would report as an overflow instead of a domain error.
      PLATFORM_TRY_VOID(exigir(x > 0.0, nombre));
      break;
  }
  return terminado(nombre, f(x));
}

// With one argument the base is 10; with two, the second is the base: log(8, 2) is ln 8 / ln 2 =
// 3.
ResultadoValor logaritmo(Argumentos args) {
  if (args.size() == 1)
    return una_flotante("log10", args, Dominio::Positivos, [](double x) { return std::log10(x); });
  if (args.size() != 2) return platform::Err(error::Aridad{"log", "1 o 2", args.size()});
  PLATFORM_TRY(auto x, args[0].exigir_adimensional("log", 1));
  PLATFORM_TRY(auto b, args[1].exigir_adimensional("log", 2));
  const double fx = x.a_f64(), fb = b.a_f64();
  // Base 1 is excluded because its logarithm is the zero divisor below. Bases between 0 and 1 are
  // accepted: log(8, 0.5) is -3.
  PLATFORM_TRY_VOID(exigir(fx > 0.0 && fb > 0.0 && fb != 1.0, "log"));
  return terminado("log", std::log(fx) / std::log(fb));
}

// The first argument is y and the second x. Both may carry a dimension as long as it is the same,
// since only their ratio and signs matter: atan2(1 km, 1000 m) compares 1000 with 1000 and gives
// about 0.785, a plain number.
ResultadoValor atan2_(Argumentos args) {
  PLATFORM_TRY(auto p, dos("atan2", args));
  const Valor& y = *p[0];
  const Valor& x = *p[1];
  if (!misma_dimension(y.dimension, x.dimension))
    return platform::Err(error::Dimensiones{"comparar en atan2", y.dimension, x.dimension});
  return terminado("atan2", std::atan2(flotante_de(y), flotante_de(x)));
}

// Halves the dimension along with the magnitude: the root of 9 m^2 is 3 m, while m^3 or an amount
// of money is an error. The presentation unit is dropped, since it belongs to the dimension before
// halving.
ResultadoValor raiz(Argumentos args) {
  PLATFORM_TRY(auto a, uno("sqrt", args));
  const Valor& v = *a;
  auto mitad = mitad_dimension(v.dimension);
  if (!mitad) return platform::Err(error::ExponenteNoEntero{v.dimension});
  PLATFORM_TRY(auto m, v.magnitud.raiz());
  return Valor{m, *mitad, std::nullopt};
}

// Unlike `raiz`, it accepts only plain numbers. Negative ones are valid: cbrt(-8) is -2.
ResultadoValor raiz_cubica(Argumentos args) {
  PLATFORM_TRY(auto a, uno("cbrt", args));
  PLATFORM_TRY(auto m, a->exigir_adimensional("cbrt", 1));
  return terminado("cbrt", std::cbrt(m.a_f64()));
}

ResultadoValor absoluto(Argumentos args) {
  PLATFORM_TRY(auto a, uno("abs", args));
  const Valor& v = *a;
  // Alternative 0 of the magnitude is the exact decimal and alternative 1 the binary64; handling
  // them apart keeps an exact value exact.
  const Magnitud m = v.magnitud.es_exacto()
                         ? Magnitud::exacto(std::get<0>(v.magnitud.variante()).abs())
                         : Magnitud::flotante(std::fabs(std::get<1>(v.magnitud.variante())));
  return Valor{m, v.dimension, v.presentacion};
}

ResultadoValor signo(Argumentos args) {
  PLATFORM_TRY(auto a, uno("signo", args));
  // A default `Magnitud` serves as zero. The result is a plain -1, 0 or 1, whatever the unit of
  // the argument.
  const auto orden = a->magnitud.comparar(Magnitud());
  std::int64_t s = 0;  // zero, and NaN, which orders nothing
  if (orden == std::weak_ordering::less) s = -1;
  if (orden == std::weak_ordering::greater) s = 1;
  return plano(Magnitud::entero(s));
}

// Floor and ceiling are taken in the presentation unit: piso(2.7 km) is 2 km.
ResultadoValor piso_techo(Argumentos args, bool techo) {
  const std::string_view nombre = techo ? "techo" : "piso";
  PLATFORM_TRY(auto a, uno(nombre, args));
  // For techo(2.3 km) the base magnitude 2300 becomes 2.3 here, is raised to 3, and `rearmar`
  // stores 3000 with the same unit.
  PLATFORM_TRY(auto m, a->en_presentacion());
  Magnitud r;
  if (const Decimal* d = m.decimal()) {
    r = Magnitud::exacto(techo ? d->ceil() : d->floor());
  } else {
    // `decimal()` gave null, so the variant holds the binary64 and `std::get` cannot throw.
    const double x = std::get<1>(m.variante());
    r = Magnitud::flotante(techo ? std::ceil(x) : std::floor(x));
  }
  return rearmar(*a, r);
}

ResultadoValor redondear(Argumentos args) {
  // 1. The number of decimals: zero unless a positive integer is given.
  if (args.empty() || args.size() > 2)
    return platform::Err(error::Aridad{"redondear", "1 o 2", args.size()});
  std::int32_t d = 0;
  if (args.size() == 2) {
    PLATFORM_TRY(auto n, args[1].exigir_adimensional("redondear", 2));
    // A negative, zero or fractional count is not an error; it leaves `d` at 0. This also keeps
    // the cast to unsigned below from wrapping.
    if (auto e = n.entero_exacto(); e && *e > 0) d = *e;
  }
  // 2. The magnitude as shown.
  PLATFORM_TRY(auto m, args[0].en_presentacion());
  // 3. Floats round halves away from zero, decimals halves to even.
  Magnitud r;
  if (const Decimal* exacto = m.decimal()) {
    // With zero decimals an exact 2.5 gives 2, whereas a binary64 2.5 takes the other branch and
    // gives 3.
    r = Magnitud::exacto(exacto->round(static_cast<std::uint32_t>(d)));
  } else {
    const double x = std::get<1>(m.variante());
    const double p = std::pow(10.0, static_cast<double>(d));
    // For 1.25 and one decimal: 12.5 is rounded to 13 and divided back to 1.3. If `p` is infinite
    // and `x` is zero the product is NaN, and the fallback returns `x` in that case too.
    const double escalado = x * p;
    // Past about 308 decimals the scaling itself overflows; a binary64 has
    // no digits that far down, so it is already rounded.
    r = Magnitud::flotante(std::isfinite(escalado) || !std::isfinite(x) ? std::round(escalado) / p
                                                                        : x);
  }
  // 4. Back in the presentation unit.
  return rearmar(args[0], r);
}

// Returns a copy of the winning argument with its own unit, so max(1 km, 1000 m) is 1 km. A single
// argument is returned without a comparison; with more, the first pair that cannot be compared
// ends the call with that error.
ResultadoValor extremo(Argumentos args, bool maximo) {
  const std::string_view nombre = maximo ? "max" : "min";
  if (args.empty()) return platform::Err(error::Aridad{std::string(nombre), "al menos 1", 0});
  const Valor* candidato = &args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    PLATFORM_TRY(auto orden, Valor::comparar(*candidato, args[i]));
    // Ties keep the earlier argument.
    if (maximo ? orden == std::weak_ordering::less : orden == std::weak_ordering::greater)
      candidato = &args[i];
  }
  return *candidato;
}

// Divides base magnitudes and shows the result in the unit of the first argument: mod(1.5 km, 400
// m) is 1500 mod 400 = 300, shown as 0.3 km.
ResultadoValor resto(Argumentos args) {
  PLATFORM_TRY(auto p, dos("mod", args));
  const Valor& a = *p[0];
  const Valor& b = *p[1];
  if (!misma_dimension(a.dimension, b.dimension))
    return platform::Err(error::Dimensiones{"sacar el resto entre", a.dimension, b.dimension});
  PLATFORM_TRY(auto m, a.magnitud.resto(b.magnitud));
  return Valor{m, a.dimension, a.presentacion};
}

}  // namespace

std::string a_minusculas(std::string_view texto) {
  bool ascii = true;
  for (char c : texto) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII text is folded byte by byte, without the conversion to UTF-16 and back that ICU
  // needs.
  if (ascii) {
    std::string s(texto);
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(texto.data(), static_cast<std::int32_t>(texto.size())));
  u.toLower(icu::Locale::getRoot());
  std::string s;
  u.toUTF8String(s);
  return s;
}

// Tries the canonical names first and then the aliases: "SEN" is folded to "sen" and resolves to
// "sin". The view returned points into the constant tables, not into `nombre`.
std::optional<std::string_view> canonico(std::string_view nombre) {
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < nombre.size(); ++caracteres) {
    if (caracteres >= kMaxCaracteres) return std::nullopt;
    // Only the advance of `i` matters; the decoded character is discarded. Counting characters
    // instead of bytes keeps accented letters from using up the limit twice.
    platform::utf8::decode(nombre, i);
  }
  const std::string minusculas = a_minusculas(nombre);
  for (std::string_view n : kNombres)
    if (n == minusculas) return n;
  for (const Alias& a : kAlias)
    if (a.nombre == minusculas) return a.canonico;
  return std::nullopt;
}

bool existe(std::string_view nombre) { return canonico(nombre).has_value(); }

const std::array<std::string_view, kNumFunciones>& nombres() noexcept { return kNombres; }

// Matches the spelling exactly, without `a_minusculas`: "PI" is accepted but "TAU" is not. The
// values are binary64, not exact decimals.
std::optional<Valor> constante(std::string_view nombre) {
  double x;
  if (nombre == "pi" || nombre == "PI" || nombre == "Pi" || nombre == "\u03C0") {
    x = 3.141592653589793;
  } else if (nombre == "tau" || nombre == "\u03C4") {
    x = 6.283185307179586;
  } else if (nombre == "phi" || nombre == "\u03C6") {
    x = 1.618033988749895;
  } else {
    return std::nullopt;
  }
  return Valor::numero(Magnitud::flotante(x));
}

// The pointer refers to the caller's argument storage and must not outlive it; the same holds for
// `dos`.
platform::Result<const Valor*, ErrorSorvek> uno(std::string_view funcion, Argumentos args) {
  if (args.size() != 1) return platform::Err(error::Aridad{std::string(funcion), "1", args.size()});
  return &args[0];
}

platform::Result<std::array<const Valor*, 2>, ErrorSorvek> dos(std::string_view funcion,
                                                               Argumentos args) {
  if (args.size() != 2) return platform::Err(error::Aridad{std::string(funcion), "2", args.size()});
  return std::array<const Valor*, 2>{&args[0], &args[1]};
}

Hecho exigir(bool condicion, std::string_view funcion) {
  if (!condicion) return platform::Err(error::FueraDeDominio{std::string(funcion)});
  return std::monostate{};
}

// Separates the two failures of a binary64 result: exp(1000) is infinite and gives
// `Desbordamiento`, while the sine of an infinity is NaN and gives `FueraDeDominio`.
ResultadoValor terminado(std::string_view funcion, double x) {
  if (std::isnan(x)) return platform::Err(error::FueraDeDominio{std::string(funcion)});
  if (std::isinf(x)) return platform::Err(error::Desbordamiento{});
  return Valor::numero(Magnitud::flotante(x));
}

std::optional<Dimension> mitad_dimension(const Dimension& d) noexcept {
  // A currency has no exponent that could be halved, so its presence alone rules out a root.
  if (d.moneda) return std::nullopt;
  Dimension r;
  for (std::size_t i = 0; i < kNumEjes; ++i) {
    // The remainder of a negative odd exponent is -1, which is why the test is against 0 and not
    // 1. Exponents 2 and -2 become 1 and -1; a -3 gives none.
    if (d.ejes[i] % 2 != 0) return std::nullopt;
    r.ejes[i] = static_cast<std::int8_t>(d.ejes[i] / 2);
  }
  return r;
}

// `m` must be in the presentation unit of `plantilla`, as `en_presentacion` gives it, because
// `a_base` converts it back. Without a presentation unit it is stored unchanged.
ResultadoValor rearmar(const Valor& plantilla, const Magnitud& m) {
  if (!plantilla.presentacion) return Valor{m, plantilla.dimension, std::nullopt};
  PLATFORM_TRY(auto base, plantilla.presentacion->a_base(m));
  return Valor{base, plantilla.dimension, plantilla.presentacion};
}

namespace {

// Declared ahead because `aplicar` calls it before its definition below.
ResultadoValor aplicar_sin_revisar(std::string_view nombre, Argumentos args);

}  // namespace

// Whatever a function gives is a finite number: one that is not is the
// function's domain error (a NaN) or the overflow error (an infinity).
ResultadoValor aplicar(std::string_view nombre, Argumentos args) {
  auto r = aplicar_sin_revisar(nombre, args);
  // An error in `r` leaves `x` null and passes through untouched. The check matters for functions
  // that do not end in `terminado`, such as abs, max or piso, which can hand on an infinity from
  // their argument.
  if (const double* x = r ? r->magnitud.binario() : nullptr; x && !std::isfinite(*x)) {
    if (std::isnan(*x)) return platform::Err(error::FueraDeDominio{std::string(nombre)});
    return platform::Err(error::Desbordamiento{});
  }
  return r;
}

namespace {

ResultadoValor aplicar_sin_revisar(std::string_view nombre, Argumentos args) {
  const auto fn = funcion(nombre);
  if (!fn) return platform::Err(error::FuncionDesconocida{std::string(nombre)});
  using D = Dominio;
  switch (*fn) {
    case Fn::Sin:
      // The lambda picks the `double` overload of `std::sin` and converts to the function pointer
      // that `una_flotante` takes, which works only without captures.
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::sin(x); });
    case Fn::Cos:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::cos(x); });
    case Fn::Tan:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::tan(x); });
    case Fn::Asin:
      return una_flotante(nombre, args, D::Unitario, [](double x) { return std::asin(x); });
    case Fn::Acos:
      return una_flotante(nombre, args, D::Unitario, [](double x) { return std::acos(x); });
    case Fn::Atan:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::atan(x); });
    case Fn::Sinh:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::sinh(x); });
    case Fn::Cosh:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::cosh(x); });
    case Fn::Tanh:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::tanh(x); });
    case Fn::Exp:
      return una_flotante(nombre, args, D::Todos, [](double x) { return std::exp(x); });
    case Fn::Ln:
      return una_flotante(nombre, args, D::Positivos, [](double x) { return std::log(x); });
    case Fn::Log10:
      return una_flotante(nombre, args, D::Positivos, [](double x) { return std::log10(x); });
    case Fn::Log2:
      return una_flotante(nombre, args, D::Positivos, [](double x) { return std::log2(x); });
    case Fn::Log:
      return logaritmo(args);
    case Fn::Atan2:
      return atan2_(args);
    case Fn::Sqrt:
      return raiz(args);
    case Fn::Cbrt:
      return raiz_cubica(args);
    case Fn::Abs:
      return absoluto(args);
    case Fn::Signo:
      return signo(args);
    case Fn::Piso:
      return piso_techo(args, false);
    case Fn::Techo:
      return piso_techo(args, true);
    case Fn::Redondear:
      return redondear(args);
    case Fn::Min:
      return extremo(args, false);
    case Fn::Max:
      return extremo(args, true);
    case Fn::Mod:
      return resto(args);
  }
  // The cases cover the whole enumeration, so this only gives the function a return value after
  // the switch.
  return platform::Err(error::FuncionDesconocida{std::string(nombre)});
}

}  // namespace

}  // namespace sorvek::expr::escalar
