#include "sorvek/expr/render.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "sorvek/expr/escalar.hpp"
#include "sorvek/expr/lex.hpp"

namespace sorvek::expr::render {

namespace {

unsigned precedencia(OpBin op) noexcept {
  const ClaseOp clase = clase_de(op);
  const auto* a = std::get_if<OpAritmetica>(&clase);
  if (a == nullptr) return 1;  // a comparison
  switch (*a) {
    case OpAritmetica::Suma:
    case OpAritmetica::Resta:
      return 2;
    case OpAritmetica::Mult:
    case OpAritmetica::Div:
    case OpAritmetica::Mod:
      return 3;
    case OpAritmetica::Pot:
      return 5;
  }
  __builtin_unreachable();
}

std::string_view simbolo(OpBin op) noexcept {
  switch (op) {
    case OpBin::Suma:
      return " + ";
    case OpBin::Resta:
      return " - ";
    case OpBin::Mult:
      return " * ";
    case OpBin::Div:
      return " / ";
    case OpBin::Mod:
      return " % ";
    case OpBin::Pot:
      return "^";
    case OpBin::Igual:
      return " = ";
    case OpBin::Distinto:
      return " <> ";
    case OpBin::Menor:
      return " < ";
    case OpBin::MenorIgual:
      return " <= ";
    case OpBin::Mayor:
      return " > ";
    case OpBin::MayorIgual:
      return " >= ";
  }
  return "";
}

// Whether `e`, written right after a "%" at context 4, would turn it into a
// percentage: it starts with a sign, or with a name the parser takes as a
// connector.
bool tras_resto_es_porcentaje(const Expr& e) {
  if (const auto* u = e.como<Expr::Unaria>(); u && u->op != OpUn::Porciento) return true;
  if (const auto* l = e.como<Expr::Literal>()) return a_texto(l->valor).starts_with('-');
  // Down the leftmost operands written without brackets.
  const Expr* x = &e;
  for (;;) {
    if (const auto* u = x->como<Expr::Unaria>(); u && u->op == OpUn::Porciento) {
      x = &*u->hijo;
    } else if (const auto* b = x->como<Expr::Binaria>(); b && b->op == OpBin::Pot) {
      x = &*b->izq;
    } else {
      break;
    }
  }
  const auto* v = x->como<Expr::Variable>();
  if (!v) return false;
  for (std::string_view w : {"a", "A", "de", "of", "en", "to", "De", "En", "To", "EN", "TO"})
    if (v->nombre == w) return true;
  return false;
}

// The magnitude as the lexer reads it back: an exact decimal as it is, a
// binary64 with the shortest digits that give the same double.
void escribir_numero(std::string& out, const Magnitud& m) {
  const double* x = m.binario();
  if (x == nullptr || !std::isfinite(*x)) {
    escribir(out, m);
    return;
  }
  char buf[64];
  // No decimal text holds it: the shortest exponent form, which the lexer
  // reads as this very binary64.
  if (lex::sin_texto_decimal(*x)) {
    const auto e = std::to_chars(buf, buf + sizeof buf, *x, std::chars_format::scientific);
    if (e.ec == std::errc{}) {
      out.append(buf, e.ptr);
      return;
    }
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, *x, std::chars_format::fixed);
  // Plain digits within the decimal type's 29; else the nearest decimal the
  // lexer can hold, so that the text reads back and prints the same again.
  const std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
  if (r.ec == std::errc{} && t.size() <= 30) {
    out += t;
  } else if (auto d = m.a_decimal()) {
    escribir(out, Magnitud::exacto(*d));
  } else {
    escribir(out, m);
  }
}

// A literal as text that reads back as the same quantity: the number in its
// presentation unit, or in base units written as a unit text the parser
// takes («500000 m^-1», not the display form «500000 1/m»).
void escribir_literal(std::string& out, const Valor& v) {
  if (v.presentacion && !v.presentacion->texto.empty()) {
    // «pi h» is read as pi in hours, a binary64 its digits would not give.
    if (v.magnitud.binario() != nullptr) {
      for (std::string_view nombre : {"pi", "tau", "phi"}) {
        auto c = Valor::con_unidad(escalar::constante(nombre)->magnitud, *v.presentacion);
        if (c && c->magnitud == v.magnitud) {
          out += nombre;
          out += ' ';
          out += v.presentacion->texto;
          return;
        }
      }
    }
    if (auto m = v.en_presentacion()) {
      escribir_numero(out, *m);
      out += ' ';
      out += v.presentacion->texto;
      return;
    }
  }
  // The parser reads these names as their binary64 values, «phi s» too:
  // their digits would read back as exact decimals.
  const auto constante = [&]() -> std::string_view {
    if (v.magnitud.binario() == nullptr) return {};
    for (std::string_view nombre : {"pi", "tau", "phi"})
      if (escalar::constante(nombre)->magnitud == v.magnitud) return nombre;
    return {};
  }();
  if (constante.empty()) {
    escribir_numero(out, v.magnitud);
  } else {
    out += constante;
  }
  if (v.dimension.es_adimensional()) return;
  out += ' ';
  bool primero = true;
  auto pieza = [&](std::string_view simbolo, int exponente) {
    if (!primero) out += '*';
    primero = false;
    out += simbolo;
    if (exponente != 1) {
      out += '^';
      out += std::to_string(exponente);
    }
  };
  if (v.dimension.moneda) pieza(v.dimension.moneda->codigo(), 1);
  for (std::size_t i = 0; i < kNumEjes; ++i)
    if (const int e = v.dimension.ejes[i]; e != 0) pieza(kSimbolosEje[i], e);
}

// Whether a literal with a unit is the last thing written for `e`: a unit
// name written right after it would join its unit run.
bool acaba_en_unidad(const Expr& e) {
  const Expr* x = &e;
  for (;;) {
    if (const auto* b = x->como<Expr::Binaria>()) {
      x = &*b->der;
    } else if (const auto* u = x->como<Expr::Unaria>(); u && u->op != OpUn::Porciento) {
      x = &*u->hijo;
    } else {
      break;
    }
  }
  const auto* l = x->como<Expr::Literal>();
  return l && !l->valor.dimension.es_adimensional();
}

// Whether the text of `e` starts with a name the unit run would take.
bool empieza_por_unidad(const Expr& e) {
  const Expr* x = &e;
  for (;;) {
    if (const auto* b = x->como<Expr::Binaria>()) {
      x = &*b->izq;
    } else if (const auto* u = x->como<Expr::Unaria>(); u && u->op == OpUn::Porciento) {
      x = &*u->hijo;
    } else if (const auto* en = x->como<Expr::En>()) {
      x = &*en->interior;
    } else {
      break;
    }
  }
  if (const auto* v = x->como<Expr::Variable>()) return unidad::existe(v->nombre);
  if (const auto* ll = x->como<Expr::Llamada>()) return unidad::existe(ll->funcion);
  return false;
}

// The scale a product reads its left operand on («t °C»), or null.
const Unidad* lectura(const Expr::Binaria& b) {
  if (b.op != OpBin::Mult) return nullptr;
  const auto* l = b.der->como<Expr::Literal>();
  return l != nullptr ? l->valor.escala_de_uno() : nullptr;
}

// One step of the walk: a node to write in a context, or a fixed piece of text.
struct Tarea {
  const Expr* e;
  unsigned contexto;
  std::string_view texto;
};

}  // namespace

// Written with an explicit list of pending steps, so any depth is safe.
void escribir(const Expr& raiz, unsigned contexto, std::string& out) {
  std::vector<Tarea> pila{{&raiz, contexto, {}}};
  auto texto = [&](std::string_view t) { pila.push_back({nullptr, 0, t}); };
  auto nodo = [&](const Expr& e, unsigned c) { pila.push_back({&e, c, {}}); };
  while (!pila.empty()) {
    const Tarea t = pila.back();
    pila.pop_back();
    if (t.e == nullptr) {
      out += t.texto;
      continue;
    }
    const unsigned c = t.contexto;
    // Steps are pushed last first.
    if (const auto* v = t.e->como<Expr::Variable>()) {
      out += v->nombre;
    } else if (const auto* l = t.e->como<Expr::Literal>()) {
      // A negative number or a quantity with its unit would read back with
      // another grouping under a sign or a power, so there it is bracketed.
      const std::size_t inicio = out.size();
      escribir_literal(out, l->valor);
      const std::string_view escrito = std::string_view(out).substr(inicio);
      if (c > 4 && (escrito.starts_with('-') || escrito.find(' ') != std::string_view::npos)) {
        out.insert(inicio, 1, '(');
        out += ')';
      }
    } else if (const auto* u = t.e->como<Expr::Unaria>()) {
      if (u->op == OpUn::Porciento) {
        // "x%%" would not read back: the parser takes one percent per operand.
        const auto* dentro = u->hijo->como<Expr::Unaria>();
        const bool parentesis = dentro && dentro->op == OpUn::Porciento;
        texto(parentesis ? ")%" : "%");
        nodo(*u->hijo, 6);
        if (parentesis) texto("(");
      } else {
        const bool parentesis = c > 4;
        if (parentesis) texto(")");
        nodo(*u->hijo, 4);
        texto(u->op == OpUn::Neg ? "-" : "+");
        if (parentesis) texto("(");
      }
    } else if (const auto* b = t.e->como<Expr::Binaria>()) {
      const unsigned p = precedencia(b->op);
      const bool pot = b->op == OpBin::Pot;
      const bool parentesis = c > p;
      if (parentesis) texto(")");
      if (b->op == OpBin::Mod && tras_resto_es_porcentaje(*b->der)) {
        // After "%" a sign or one of these words would make it a percentage.
        texto(")");
        nodo(*b->der, 0);
        texto("(");
      } else if (const Unidad* escala = lectura(*b)) {
        // «t °C», «(2 + 3) °C»: the scale's name right after an atom; with
        // a "*" it would be a product by the temperature 1 °C.
        texto(escala->texto);
        texto(" ");
        const auto* nombre = b->izq->como<Expr::Variable>();
        if (nombre != nullptr && !unidad::existe(nombre->nombre)) {
          nodo(*b->izq, 0);
        } else {
          texto(")");
          nodo(*b->izq, 0);
          texto("(");
        }
        if (parentesis) texto("(");
        continue;
      } else if ((b->op == OpBin::Mult || b->op == OpBin::Div) && acaba_en_unidad(*b->izq) &&
                 empieza_por_unidad(*b->der)) {
        // «3 m * g» would read as one quantity in the unit m*g.
        texto(")");
        nodo(*b->der, 0);
        texto("(");
      } else {
        nodo(*b->der, pot ? 5 : p + 1);
      }
      texto(simbolo(b->op));
      nodo(*b->izq, pot ? 6 : p);
      if (parentesis) texto("(");
    } else if (const auto* en = t.e->como<Expr::En>()) {
      const bool parentesis = c != 0;
      if (parentesis) texto(")");
      texto(en->unidad->texto);
      texto(" en ");
      nodo(*en->interior, 1);
      if (parentesis) texto("(");
    } else if (const auto* ll = t.e->como<Expr::Llamada>()) {
      texto(")");
      for (std::size_t i = ll->args.size(); i > 0; --i) {
        nodo(*ll->args[i - 1], 0);
        if (i > 1) texto(", ");
      }
      texto("(");
      out += ll->funcion;
    }
  }
}

std::string render(const Expr& e) {
  std::string out;
  escribir(e, 0, out);
  return out;
}

}  // namespace sorvek::expr::render
