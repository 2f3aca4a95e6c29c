#include "sorvek/expr/parse.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvek/expr/blancos.hpp"
#include "sorvek/expr/escalar.hpp"
#include "sorvek/expr/lex.hpp"

namespace sorvek::expr::parse {

namespace {

using lex::Clase;
using lex::Marcada;
using platform::Err;

// A parsed subtree and its depth in nodes.
struct Sub {
  Expr e;
  std::size_t prof;
};
using ResultadoSub = platform::Result<Sub, ErrorSorvek>;

#define SORVEK_PROBAR(var, expr)                              \
  auto var##_r = (expr);                                      \
  if (!var##_r) return Err(std::move(var##_r).error());       \
  auto var = std::move(var##_r).value()

bool es_alguno(const Marcada* m, std::initializer_list<std::string_view> textos) {
  if (!m || lex::clase(m->token) != Clase::Nombre) return false;
  const auto& t = std::get<lex::token::Nombre>(m->token).texto;
  return std::find(textos.begin(), textos.end(), t) != textos.end();
}

const std::string& nombre_de(const Marcada& m) { return std::get<lex::token::Nombre>(m.token).texto; }

class Parser {
 public:
  Parser(std::string_view texto, const std::vector<Marcada>& tokens, const Catalogo& catalogo)
      : texto_(texto), tokens_(tokens), catalogo_(catalogo) {}

  ResultadoExpr todo() {
    SORVEK_PROBAR(s, conversion());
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

  // A tree too deep for the algorithms that walk it is refused where it grows.
  ResultadoSub limitar(Sub s, std::size_t pos) const {
    if (s.prof > kProfundidadMaxima) return Err(error::SintaxisInesperada{pos, kMenosAnidada});
    return s;
  }
  ResultadoSub binaria(OpBin op, Sub a, Sub b, std::size_t pos) const {
    const std::size_t prof = 1 + std::max(a.prof, b.prof);
    return limitar({Expr::binaria(op, std::move(a.e), std::move(b.e)), prof}, pos);
  }

  ResultadoSub conversion() {
    SORVEK_PROBAR(c, comparacion());
    const Marcada* m = actual();
    const bool conector = m && (lex::clase(m->token) == Clase::Flecha ||
                                es_alguno(m, {"a", "A", "en", "En", "EN", "to", "TO"}));
    if (!conector) return c;
    const std::size_t pos_conector = m->pos;
    ++i_;
    // The target is the raw text after the connector, up to the end.
    const std::size_t desde = i_ < tokens_.size() ? tokens_[i_].pos : texto_.size();
    const std::string_view unidad_texto = recortar(texto_.substr(desde));
    if (unidad_texto.empty())
      return Err(error::SintaxisInesperada{texto_.size(), "una unidad después del conector"});
    SORVEK_PROBAR(u, unidad::parsear_con(unidad_texto, catalogo_));
    i_ = tokens_.size();
    return limitar({Expr::en(std::move(c.e), std::move(u)), c.prof + 1}, pos_conector);
  }

  ResultadoSub comparacion() {
    SORVEK_PROBAR(a, suma());
    for (;;) {
      const Marcada* m = actual();
      if (!m) return a;
      OpBin op;
      switch (lex::clase(m->token)) {
        case Clase::Igual: op = OpBin::Igual; break;
        case Clase::Distinto: op = OpBin::Distinto; break;
        case Clase::Menor: op = OpBin::Menor; break;
        case Clase::MenorIgual: op = OpBin::MenorIgual; break;
        case Clase::Mayor: op = OpBin::Mayor; break;
        case Clase::MayorIgual: op = OpBin::MayorIgual; break;
        default: return a;
      }
      const std::size_t pos = m->pos;
      ++i_;
      SORVEK_PROBAR(b, suma());
      SORVEK_PROBAR(r, binaria(op, std::move(a), std::move(b), pos));
      a = std::move(r);
    }
  }

  ResultadoSub suma() {
    SORVEK_PROBAR(a, producto());
    for (;;) {
      const Marcada* m = actual();
      if (!m) return a;
      OpBin op;
      if (lex::clase(m->token) == Clase::Mas) op = OpBin::Suma;
      else if (lex::clase(m->token) == Clase::Menos) op = OpBin::Resta;
      else return a;
      const std::size_t pos = m->pos;
      ++i_;
      SORVEK_PROBAR(b, producto());
      SORVEK_PROBAR(r, binaria(op, std::move(a), std::move(b), pos));
      a = std::move(r);
    }
  }

  ResultadoSub producto() {
    SORVEK_PROBAR(a, unario());
    for (;;) {
      const Marcada* m = actual();
      if (!m) return a;
      OpBin op;
      switch (lex::clase(m->token)) {
        case Clase::Por: op = OpBin::Mult; break;
        case Clase::Entre: op = OpBin::Div; break;
        // What reaches this level is the remainder; percentages were taken earlier.
        case Clase::Porciento: op = OpBin::Mod; break;
        case Clase::Nombre:
          if (!es_alguno(m, {"de", "of"})) return a;
          op = OpBin::Mult;
          break;
        default: return a;
      }
      const std::size_t pos = m->pos;
      ++i_;
      SORVEK_PROBAR(b, unario());
      SORVEK_PROBAR(r, binaria(op, std::move(a), std::move(b), pos));
      a = std::move(r);
    }
  }

  // Every nested rule passes through here, so this is where nesting is bounded.
  ResultadoSub unario() {
    if (anidamiento_ >= kProfundidadMaxima)
      return Err(error::SintaxisInesperada{pos_actual(), kMenosAnidada});
    ++anidamiento_;
    auto r = unario_sin_limite();
    --anidamiento_;
    return r;
  }

  ResultadoSub unario_sin_limite() {
    const Marcada* m = actual();
    if (m && (lex::clase(m->token) == Clase::Mas || lex::clase(m->token) == Clase::Menos)) {
      const OpUn op = lex::clase(m->token) == Clase::Mas ? OpUn::Mas : OpUn::Neg;
      const std::size_t pos = m->pos;
      ++i_;
      SORVEK_PROBAR(u, unario());
      return limitar({Expr::unaria(op, std::move(u.e)), u.prof + 1}, pos);
    }
    return potencia();
  }

  ResultadoSub potencia() {
    SORVEK_PROBAR(a, atomo());
    // 1. Unit names directly after the atom.
    if (mira(Clase::Nombre)) {
      SORVEK_PROBAR(con_unidad, corrida_de_unidades(std::move(a)));
      a = std::move(con_unidad);
    }
    // 2. A percentage, unless what follows makes the "%" a remainder.
    if (mira(Clase::Porciento)) {
      const Marcada* despues = en(i_ + 1);
      bool porcentaje = true;
      if (despues) {
        switch (lex::clase(despues->token)) {
          case Clase::Numero:
          case Clase::AbreParen: porcentaje = false; break;
          case Clase::Nombre:
            porcentaje =
                es_alguno(despues, {"a", "A", "de", "of", "en", "to", "De", "En", "To", "EN", "TO"});
            break;
          default: break;
        }
      }
      if (porcentaje) {
        const std::size_t pos = actual()->pos;
        ++i_;
        SORVEK_PROBAR(r, limitar({Expr::unaria(OpUn::Porciento, std::move(a.e)), a.prof + 1}, pos));
        a = std::move(r);
      }
    }
    // 3. The power; its exponent is a signed operand, so "^" groups to the right.
    if (mira(Clase::Elevado)) {
      const std::size_t pos = actual()->pos;
      ++i_;
      SORVEK_PROBAR(exp, unario());
      return binaria(OpBin::Pot, std::move(a), std::move(exp), pos);
    }
    return a;
  }

  ResultadoSub atomo() {
    const Marcada* m = actual();
    if (!m) return Err(error::SintaxisInesperada{texto_.size(), "una expresión"});
    switch (lex::clase(m->token)) {
      case Clase::Numero: {
        ++i_;
        const auto& d = std::get<lex::token::Numero>(m->token).valor;
        return Sub{Expr::literal(Valor::numero(Magnitud::exacto(d))), 1};
      }
      case Clase::Nombre: {
        const std::string& nombre = nombre_de(*m);
        if (mira(Clase::AbreParen, 1)) {
          const auto canonico = escalar::canonico(nombre);
          if (!canonico) return Err(error::FuncionDesconocida{nombre});
          const std::size_t pos_nombre = m->pos;
          i_ += 2;
          return argumentos(std::string(*canonico), pos_nombre);
        }
        ++i_;
        if (auto c = escalar::constante(nombre)) return Sub{Expr::literal(std::move(*c)), 1};
        return Sub{Expr::variable(nombre), 1};
      }
      case Clase::AbreParen: {
        const std::size_t pos_abre = m->pos;
        ++i_;
        SORVEK_PROBAR(dentro, comparacion());
        if (!mira(Clase::CierraParen)) return Err(error::ParentesisSinCerrar{pos_abre});
        ++i_;
        return dentro;
      }
      default:
        return Err(error::SintaxisInesperada{m->pos, "un número, un nombre o un paréntesis"});
    }
  }

  // After "name(": the arguments up to the closing parenthesis.
  ResultadoSub argumentos(std::string funcion, std::size_t pos_nombre) {
    std::vector<Expr> args;
    std::size_t prof = 0;
    if (mira(Clase::CierraParen)) {
      ++i_;
    } else {
      for (;;) {
        SORVEK_PROBAR(a, conversion());
        prof = std::max(prof, a.prof);
        args.push_back(std::move(a.e));
        if (mira(Clase::Coma)) {
          ++i_;
          continue;
        }
        if (mira(Clase::CierraParen)) {
          ++i_;
          break;
        }
        return Err(error::ParentesisSinCerrar{pos_nombre});
      }
    }
    return limitar({Expr::llamada(std::move(funcion), std::move(args)), prof + 1}, pos_nombre);
  }

  bool es_unidad(const std::string& nombre) const {
    return unidad::buscar(nombre).has_value() || catalogo_.propia(nombre) != nullptr;
  }

  // Unit names right after an atom ("9.8 m/s^2", "masa kg"). Looks ahead
  // without consuming until the names read as one unit.
  ResultadoSub corrida_de_unidades(Sub atomo) {
    std::size_t j = i_;
    std::string texto;
    std::string aceptado;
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
          const auto& d = std::get<lex::token::Numero>(n->token).valor;
          const auto entero = d.to_int64();
          if (d.is_integer() && entero && *entero <= INT32_MAX) {
            texto += menos ? "^-" : "^";
            texto += std::to_string(*entero);
            j = k + 1;
          }
        }
      }
      aceptado = texto;
      fin = j;
      const Marcada* op = en(j);
      if (!op || (lex::clase(op->token) != Clase::Por && lex::clase(op->token) != Clase::Entre))
        break;
      texto += lex::clase(op->token) == Clase::Por ? '*' : '/';
      if (!mira(Clase::Nombre, j + 1 - i_)) break;
      ++j;
    }
    if (aceptado.empty()) return atomo;
    auto u = unidad::parsear_con(aceptado, catalogo_);
    if (!u) return atomo;  // not a unit after all: the names stay for the next rules
    const std::size_t pos = tokens_[i_].pos;
    i_ = fin;
    if (const auto* lit = atomo.e.como<Expr::Literal>(); lit && lit->valor.dimension.es_adimensional()) {
      SORVEK_PROBAR(v, Valor::con_unidad(lit->valor.magnitud, std::move(*u)));
      return Sub{Expr::literal(std::move(v)), atomo.prof};
    }
    SORVEK_PROBAR(uno, Valor::con_unidad(Magnitud::entero(1), std::move(*u)));
    return binaria(OpBin::Mult, std::move(atomo), Sub{Expr::literal(std::move(uno)), 1}, pos);
  }

  std::string_view texto_;
  const std::vector<Marcada>& tokens_;
  const Catalogo& catalogo_;
  std::size_t i_ = 0;
  std::size_t anidamiento_ = 0;
};

#undef SORVEK_PROBAR

}  // namespace

ResultadoExpr parsear_con(std::string_view texto, const Catalogo& catalogo) {
  auto tokens = lex::lexear(texto);
  if (!tokens) return Err(std::move(tokens).error());
  return Parser(texto, *tokens, catalogo).todo();
}

ResultadoExpr parsear(std::string_view texto) {
  return parsear_con(texto, Catalogo{});
}

}  // namespace sorvek::expr::parse
