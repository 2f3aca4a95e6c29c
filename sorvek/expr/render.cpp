#include "sorvek/expr/render.hpp"

#include <string_view>
#include <vector>

namespace sorvek::expr::render {

namespace {

unsigned precedencia(OpBin op) noexcept {
  switch (op) {
    case OpBin::Suma:
    case OpBin::Resta:
      return 2;
    case OpBin::Mult:
    case OpBin::Div:
    case OpBin::Mod:
      return 3;
    case OpBin::Pot:
      return 5;
    case OpBin::Igual:
    case OpBin::Distinto:
    case OpBin::Menor:
    case OpBin::MenorIgual:
    case OpBin::Mayor:
    case OpBin::MayorIgual:
      return 1;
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
      escribir(out, l->valor);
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
      } else {
        nodo(*b->der, pot ? 5 : p + 1);
      }
      texto(simbolo(b->op));
      nodo(*b->izq, pot ? 6 : p);
      if (parentesis) texto("(");
    } else if (const auto* en = t.e->como<Expr::En>()) {
      const bool parentesis = c != 0;
      if (parentesis) texto(")");
      texto(en->unidad.texto);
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
