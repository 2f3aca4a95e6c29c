#include "sorvek/expr/parse.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sorvek/expr/blancos_p.hpp"
#include "sorvek/expr/escalar.hpp"
#include "sorvek/expr/lex.hpp"
#include "sorvek/expr/lex_p.hpp"

namespace sorvek::expr::parse {

namespace {

using lex::Clase;
using lex::Marcada;
using platform::Err;

// A parsed subtree and how deeply it nests (see `binaria`).
struct Sub {
  Expr e;
  std::size_t profundidad;
};

// The operands waiting beside the operator stack: one more than its three
// levels at most, kept on the stack (every expression read passes here).
class Operandos {
 public:
  void push_back(Sub s) { v_[n_++].emplace(std::move(s)); }
  void pop_back() { v_[--n_].reset(); }
  Sub& back() { return *v_[n_ - 1]; }

 private:
  std::array<std::optional<Sub>, 4> v_;
  std::size_t n_ = 0;
};

bool es_alguno(const Marcada* m, std::initializer_list<std::string_view> textos) {
  if (!m || lex::clase(m->token) != Clase::Nombre) return false;
  const auto& t = std::get<lex::token::Nombre>(m->token).texto;
  return std::find(textos.begin(), textos.end(), t) != textos.end();
}

const std::string& nombre_de(const Marcada& m) {
  return std::get<lex::token::Nombre>(m.token).texto;
}

// The binary operator a token stands for between operands, with its level
// (1 comparisons, 2 sums, 3 products); none for the other tokens. A name
// ("de", "of") is the parser's to tell.
std::optional<std::pair<OpBin, int>> operador_de(Clase c) {
  switch (c) {
    case Clase::Igual:
      return std::pair{OpBin::Igual, 1};
    case Clase::Distinto:
      return std::pair{OpBin::Distinto, 1};
    case Clase::Menor:
      return std::pair{OpBin::Menor, 1};
    case Clase::MenorIgual:
      return std::pair{OpBin::MenorIgual, 1};
    case Clase::Mayor:
      return std::pair{OpBin::Mayor, 1};
    case Clase::MayorIgual:
      return std::pair{OpBin::MayorIgual, 1};
    case Clase::Mas:
      return std::pair{OpBin::Suma, 2};
    case Clase::Menos:
      return std::pair{OpBin::Resta, 2};
    case Clase::Por:
      return std::pair{OpBin::Mult, 3};
    case Clase::Entre:
      return std::pair{OpBin::Div, 3};
    // What reaches this level is the remainder; percentages were taken earlier.
    case Clase::Porciento:
      return std::pair{OpBin::Mod, 3};
    case Clase::Nombre:
    case Clase::Numero:
    case Clase::Elevado:
    case Clase::AbreParen:
    case Clase::CierraParen:
    case Clase::Coma:
    case Clase::Flecha:
      return std::nullopt;
  }
  __builtin_unreachable();
}

// The leaf a number reads as.
Expr numero(const lex::token::Numero& n) {
  const Magnitud m = n.binario ? Magnitud::flotante(*n.binario) : Magnitud::exacto(n.valor);
  return Expr::literal(Valor::numero(m));
}

// The leaf a name reads as where no call follows it: a constant or a
// variable.
Expr nombre_suelto(const std::string& nombre) {
  if (auto c = escalar::constante(nombre)) return Expr::literal(std::move(*c));
  return Expr::variable(nombre);
}

// Recursive descent, with the frames on the nesting path kept small: each
// rule writes its subtree into the caller's slot and reports failure through
// `error_`, and the binary levels share one loop with an operator stack.
class Analizador {
 public:
  Analizador(std::string_view texto, std::span<const Marcada> tokens, const Catalogo& catalogo,
             Parcela* parcela)
      : texto_(texto), tokens_(tokens), catalogo_(catalogo), parcela_(parcela) {}

  ResultadoExpr todo() {
    Sub s{Expr::variable(std::string()), 1};
    if (!conversion(s)) return Err(std::move(*error_));
    if (const Marcada* m = actual()) return Err(error::TextoSobrante{m->pos});
    return std::move(s.e);
  }

 private:
  const Marcada* en(std::size_t i) const { return i < tokens_.size() ? &tokens_[i] : nullptr; }
  const Marcada* actual() const { return en(i_); }
  bool mira(Clase c, std::size_t desde = 0) const {
    const Marcada* m = en(i_ + desde);
    return m && lex::clase(m->token) == c;
  }
  std::size_t pos_actual() const { return i_ < tokens_.size() ? tokens_[i_].pos : texto_.size(); }

  bool fallar(ErrorSorvek e) {
    error_.emplace(std::move(e));
    return false;
  }

  // A tree too deep for the algorithms that walk it is refused where it grows.
  bool limitar(std::size_t profundidad, std::size_t pos) {
    if (profundidad > kProfundidadMaxima)
      return fallar(error::SintaxisInesperada{pos, kMenosAnidada});
    return true;
  }
  // A binary node whose left operand is binary continues that operand's chain:
  // the walks over trees take such chains with a loop, so only the right
  // operand nests one level deeper.
  bool binaria(OpBin op, Sub& a, Sub b, std::size_t pos) {
    const std::size_t profundidad = a.e.es<Expr::Binaria>()
                                        ? std::max(a.profundidad, 1 + b.profundidad)
                                        : 1 + std::max(a.profundidad, b.profundidad);
    if (!limitar(profundidad, pos)) return false;
    a.e = parcela_ ? Expr::binaria(op, std::move(a.e), std::move(b.e), *parcela_)
                   : Expr::binaria(op, std::move(a.e), std::move(b.e));
    a.profundidad = profundidad;
    return true;
  }
  bool unaria(OpUn op, Sub& a, std::size_t pos) {
    if (!limitar(a.profundidad + 1, pos)) return false;
    a.e = parcela_ ? Expr::unaria(op, std::move(a.e), *parcela_) : Expr::unaria(op, std::move(a.e));
    ++a.profundidad;
    return true;
  }

  bool conversion(Sub& out) {
    if (!operaciones(out)) return false;
    const Marcada* m = actual();
    const bool conector = m && (lex::clase(m->token) == Clase::Flecha ||
                                es_alguno(m, {"a", "A", "en", "En", "EN", "to", "TO"}));
    return !conector || convertir(out);
  }

  // After a connector: the raw rest of the text is the target unit.
  bool convertir(Sub& out) {
    const std::size_t pos_conector = tokens_[i_].pos;
    ++i_;
    const std::size_t desde = i_ < tokens_.size() ? tokens_[i_].pos : texto_.size();
    const std::string_view unidad_texto = detail::recortar(texto_.substr(desde));
    if (unidad_texto.empty())
      return fallar(error::SintaxisInesperada{texto_.size(), "una unidad después del conector"});
    auto u = unidad::parsear_con(unidad_texto, catalogo_);
    if (!u) return fallar(std::move(u).error());
    i_ = tokens_.size();
    if (!limitar(out.profundidad + 1, pos_conector)) return false;
    out.e = Expr::en(std::move(out.e), std::move(*u));
    ++out.profundidad;
    return true;
  }

  struct Operador {
    OpBin op;
    int nivel;  // 1 comparisons, 2 sums, 3 products
    std::size_t pos;
  };

  // The binary operator at the current token, if any.
  std::optional<Operador> operador() const {
    const Marcada* m = actual();
    if (!m) return std::nullopt;
    if (es_alguno(m, {"de", "of"})) return Operador{OpBin::Mult, 3, m->pos};
    const auto o = operador_de(lex::clase(m->token));
    if (!o) return std::nullopt;
    return Operador{o->first, o->second, m->pos};
  }

  // Comparisons, sums and products, each level left-associative.
  bool operaciones(Sub& out) {
    if (!unario(out)) return false;
    if (!operador()) return true;
    return operaciones_resto(out);
  }

  bool operaciones_resto(Sub& primero) {
    // Levels on the operator stack rise strictly, so it never holds more than
    // the three levels and there is at most one operand more than operators.
    std::array<Operador, 3> operadores;
    std::size_t n_operadores = 0;
    Operandos operandos;
    operandos.push_back(std::move(primero));
    auto reducir = [&] {
      const Operador o = operadores[--n_operadores];
      Sub b = std::move(operandos.back());
      operandos.pop_back();
      return binaria(o.op, operandos.back(), std::move(b), o.pos);
    };
    while (auto o = operador()) {
      while (n_operadores > 0 && operadores[n_operadores - 1].nivel >= o->nivel)
        if (!reducir()) return false;
      operadores[n_operadores++] = *o;
      ++i_;
      operandos.push_back(Sub{Expr::variable(std::string()), 1});
      if (!unario(operandos.back())) return false;
    }
    while (n_operadores > 0)
      if (!reducir()) return false;
    primero = std::move(operandos.back());
    return true;
  }

  // Every nested rule passes through here, so this is where nesting is bounded.
  bool unario(Sub& out) {
    if (anidamiento_ >= kProfundidadMaxima)
      return fallar(error::SintaxisInesperada{pos_actual(), kMenosAnidada});
    const Marcada* m = actual();
    bool ok;
    ++anidamiento_;
    if (m && (lex::clase(m->token) == Clase::Mas || lex::clase(m->token) == Clase::Menos)) {
      const OpUn op = lex::clase(m->token) == Clase::Mas ? OpUn::Mas : OpUn::Neg;
      ++i_;
      ok = unario(out) && unaria(op, out, m->pos);
    } else {
      ok = potencia(out);
    }
    --anidamiento_;
    return ok;
  }

  bool potencia(Sub& out) {
    if (!atomo(out)) return false;
    // 1. Unit names directly after the atom.
    if (mira(Clase::Nombre) && !corrida_de_unidades(out)) return false;
    // 2. A percentage, unless what follows makes the "%" a remainder.
    if (mira(Clase::Porciento) && es_porcentaje()) {
      const std::size_t pos = actual()->pos;
      ++i_;
      if (!unaria(OpUn::Porciento, out, pos)) return false;
    }
    // 3. The power; its exponent is a signed operand, so "^" groups to the right.
    return !mira(Clase::Elevado) || elevar(out);
  }

  bool es_porcentaje() const {
    const Marcada* despues = en(i_ + 1);
    if (!despues) return true;
    switch (lex::clase(despues->token)) {
      case Clase::Numero:
      case Clase::AbreParen:
        return false;
      case Clase::Nombre:
        return es_alguno(despues, {"a", "A", "de", "of", "en", "to", "De", "En", "To", "EN", "TO"});
      case Clase::Mas:
      case Clase::Menos:
      case Clase::Por:
      case Clase::Entre:
      case Clase::Elevado:
      case Clase::Porciento:
      case Clase::CierraParen:
      case Clase::Coma:
      case Clase::Igual:
      case Clase::Distinto:
      case Clase::Menor:
      case Clase::MenorIgual:
      case Clase::Mayor:
      case Clase::MayorIgual:
      case Clase::Flecha:
        return true;
    }
    __builtin_unreachable();
  }

  bool elevar(Sub& base) {
    const std::size_t pos = actual()->pos;
    ++i_;
    Sub exp{Expr::variable(std::string()), 1};
    return unario(exp) && binaria(OpBin::Pot, base, std::move(exp), pos);
  }

  bool atomo(Sub& out) {
    const Marcada* m = actual();
    if (!m) return fallar(error::SintaxisInesperada{texto_.size(), "una expresión"});
    switch (lex::clase(m->token)) {
      case Clase::Numero:
      case Clase::Nombre:
        return hoja(out);
      case Clase::AbreParen: {
        ++i_;
        // The inner expression is the atom itself; no grouping node.
        if (!operaciones(out)) return false;
        if (!mira(Clase::CierraParen)) return fallar(error::ParentesisSinCerrar{m->pos});
        ++i_;
        return true;
      }
      case Clase::Mas:
      case Clase::Menos:
      case Clase::Por:
      case Clase::Entre:
      case Clase::Elevado:
      case Clase::Porciento:
      case Clase::CierraParen:
      case Clase::Coma:
      case Clase::Igual:
      case Clase::Distinto:
      case Clase::Menor:
      case Clase::MenorIgual:
      case Clase::Mayor:
      case Clase::MayorIgual:
      case Clase::Flecha:
        break;
    }
    return fallar(error::SintaxisInesperada{m->pos, "un número, un nombre o un paréntesis"});
  }

  // A number, a constant, a variable or a call.
  bool hoja(Sub& out) {
    const Marcada& m = tokens_[i_];
    if (const auto* n = std::get_if<lex::token::Numero>(&m.token)) {
      ++i_;
      out.e = numero(*n);
      out.profundidad = 1;
      return true;
    }
    const std::string& nombre = nombre_de(m);
    if (mira(Clase::AbreParen, 1)) {
      const auto canonico = escalar::canonico(nombre);
      if (!canonico) return fallar(error::FuncionDesconocida{nombre});
      i_ += 2;
      return argumentos(std::string(*canonico), m.pos, out);
    }
    ++i_;
    out.e = nombre_suelto(nombre);
    out.profundidad = 1;
    return true;
  }

  // After "name(": the arguments up to the closing parenthesis.
  bool argumentos(std::string funcion, std::size_t pos_nombre, Sub& out) {
    std::vector<Expr> args;
    std::size_t profundidad = 0;
    if (mira(Clase::CierraParen)) {
      ++i_;
    } else {
      for (;;) {
        if (!conversion(out)) return false;
        profundidad = std::max(profundidad, out.profundidad);
        args.push_back(std::move(out.e));
        if (mira(Clase::Coma)) {
          ++i_;
          continue;
        }
        if (mira(Clase::CierraParen)) {
          ++i_;
          break;
        }
        return fallar(error::ParentesisSinCerrar{pos_nombre});
      }
    }
    if (!limitar(profundidad + 1, pos_nombre)) return false;
    out = Sub{Expr::llamada(std::move(funcion), std::move(args)), profundidad + 1};
    return true;
  }

  bool es_unidad(const std::string& nombre) const {
    return catalogo_.propia(nombre) != nullptr || unidad::existe(nombre);
  }

  // The unit a run of names reads as. A lone ASCII name has no spaces,
  // separators or exponent to take apart, so it is looked up directly.
  // A power too large for any quantity is reported, not left as text.
  std::optional<Unidad> leer_unidad(std::string_view texto, bool una_palabra,
                                    bool& desborda) const {
    const bool ascii = std::all_of(texto.begin(), texto.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (una_palabra && ascii) return catalogo_.resolver(texto);
    auto u = unidad::parsear_con(texto, catalogo_);
    if (!u) {
      desborda = u.error().es<error::Desbordamiento>();
      return std::nullopt;
    }
    return std::move(*u);
  }

  // Unit names right after an atom ("9.8 m/s^2", "masa kg"). Looks ahead
  // without consuming until the names read as one unit.
  bool corrida_de_unidades(Sub& atomo) {
    std::size_t j = i_;
    std::string texto;
    std::size_t aceptado = 0;  // length of the prefix of `texto` read as one unit
    std::size_t fin = i_;
    while (const Marcada* m = en(j)) {
      if (lex::clase(m->token) != Clase::Nombre || !es_unidad(nombre_de(*m))) break;
      texto += nombre_de(*m);
      ++j;
      // An integer exponent belongs to the unit: "s^2", "m^-1".
      if (const Marcada* e = en(j); e && lex::clase(e->token) == Clase::Elevado) {
        std::size_t k = j + 1;
        const bool menos = en(k) && lex::clase(en(k)->token) == Clase::Menos;
        if (menos) ++k;
        if (const Marcada* n = en(k); n && lex::clase(n->token) == Clase::Numero) {
          const auto& numero = std::get<lex::token::Numero>(n->token);
          const auto& d = numero.valor;
          const auto entero = d.to_int64();
          if (!numero.binario && d.is_integer() && entero && *entero <= INT32_MAX) {
            texto += menos ? "^-" : "^";
            texto += std::to_string(*entero);
            j = k + 1;
          }
        }
      }
      aceptado = texto.size();
      fin = j;
      const Marcada* op = en(j);
      if (!op || (lex::clase(op->token) != Clase::Por && lex::clase(op->token) != Clase::Entre))
        break;
      texto += lex::clase(op->token) == Clase::Por ? '*' : '/';
      ++j;
    }
    if (aceptado == 0) return true;
    bool desborda = false;
    auto u = leer_unidad(std::string_view(texto).substr(0, aceptado), fin == i_ + 1, desborda);
    if (desborda) return fallar(error::Desbordamiento{});
    if (!u) return true;  // not a unit after all: the names stay for the next rules
    const std::size_t pos = tokens_[i_].pos;
    i_ = fin;
    if (const auto* lit = atomo.e.como<Expr::Literal>();
        lit && lit->valor.dimension.es_adimensional()) {
      auto v = Valor::con_unidad(lit->valor.magnitud, std::move(*u));
      if (!v) return fallar(std::move(v).error());
      atomo.e = Expr::literal(std::move(*v));
      return true;
    }
    auto uno = Valor::con_unidad(Magnitud::entero(1), std::move(*u));
    if (!uno) return fallar(std::move(uno).error());
    // After an expression a temperature scale reads it («t °C»).
    uno->escala = uno->es_lectura();
    return binaria(OpBin::Mult, atomo, Sub{Expr::literal(std::move(*uno)), 1}, pos);
  }

  std::string_view texto_;
  std::span<const Marcada> tokens_;
  const Catalogo& catalogo_;
  std::size_t i_ = 0;
  std::size_t anidamiento_ = 0;
  std::optional<ErrorSorvek> error_;
  Parcela* parcela_;
};

ResultadoExpr leer(std::string_view texto, const Catalogo& catalogo, Parcela* parcela) {
  if (auto e = demasiado_larga(texto)) return Err(std::move(*e));
  lex::detail::Fichas tokens;
  PLATFORM_TRY_VOID(lex::detail::lexear_en(texto, tokens));
  return Analizador(texto, std::span(tokens.data(), tokens.size()), catalogo, parcela).todo();
}

}  // namespace

std::optional<Cadena> cadena_de_texto(std::string_view texto) {
  if (demasiado_larga(texto)) return std::nullopt;
  lex::detail::Fichas fichas;
  if (!lex::detail::lexear_en(texto, fichas)) return std::nullopt;
  const std::span<const Marcada> t(fichas.data(), fichas.size());
  // Leaves between operators: an odd count of three tokens or more.
  if (t.size() < 3 || t.size() % 2 == 0) return std::nullopt;
  // A number, or a name with no call after it (the token after each leaf is
  // an operator or the end).
  const auto hoja = [](const Marcada& m) -> std::optional<Expr> {
    if (const auto* n = std::get_if<lex::token::Numero>(&m.token)) return numero(*n);
    if (const auto* n = std::get_if<lex::token::Nombre>(&m.token)) return nombre_suelto(n->texto);
    return std::nullopt;
  };
  // An operator between them; "%" after a number may be a percentage.
  const auto enlace = [](const Marcada& m) {
    const Clase c = lex::clase(m.token);
    return c == Clase::Porciento ? std::nullopt : operador_de(c);
  };
  Cadena::Armador a;
  auto primera = hoja(t[0]);
  const auto nivel = enlace(t[1]);
  if (!primera || !nivel || !a.primera(std::move(*primera))) return std::nullopt;
  // The numbers met so far and their leaves' places: a number written again
  // is the same leaf, found without making it anew.
  std::vector<std::pair<const lex::token::Numero*, std::uint32_t>> numeros;
  for (std::size_t i = 1; i < t.size(); i += 2) {
    // Another level would nest: a product after a sum is its right operand.
    const auto o = enlace(t[i]);
    if (!o || o->second != nivel->second) return std::nullopt;
    const auto* n = std::get_if<lex::token::Numero>(&t[i + 1].token);
    if (n != nullptr) {
      const auto visto = std::find_if(numeros.begin(), numeros.end(),
                                      [&](const auto& x) { return *x.first == *n; });
      if (visto != numeros.end()) {
        a.eslabon(o->first, visto->second);
        continue;
      }
    }
    auto h = hoja(t[i + 1]);
    if (!h || !a.eslabon(o->first, std::move(*h))) return std::nullopt;
    if (n != nullptr && numeros.size() < Cadena::kLiterales) numeros.emplace_back(n, a.ultima());
  }
  return std::move(a).listo();
}

std::optional<ErrorSorvek> demasiado_larga(std::string_view texto) {
  if (texto.size() <= kLongitudMaxima) return std::nullopt;
  return ErrorSorvek(error::SintaxisInesperada{kLongitudMaxima, kMasCorta});
}

ResultadoExpr parsear_con(std::string_view texto, const Catalogo& catalogo) {
  return leer(texto, catalogo, nullptr);
}

ResultadoExpr parsear_con(std::string_view texto, const Catalogo& catalogo, Parcela& parcela) {
  return leer(texto, catalogo, &parcela);
}

ResultadoExpr parsear(std::string_view texto) { return parsear_con(texto, Catalogo{}); }

}  // namespace sorvek::expr::parse
