/*
 * Renders an error of the expression language as text in two independent forms: the Spanish
 * sentence for the user and a debug form naming the variant and its fields. Both visit the variant
 * held in `v_` with a local visitor that appends to a single string, so the order of the appends
 * is the order of the words. Texts and characters that need quoting go through `escribir_citado`,
 * which decodes them and lets `escapar` decide what is shown as it is. The debug visitor writes
 * its punctuation through `Campos`, which must be closed once after the visit.
 */
#include "sorvek/expr/error.hpp"

#include <unicode/uchar.h>

#include <cstdio>

#include "platform/utf8/utf8.hpp"

namespace sorvek::expr {

namespace {

// Decides by the Unicode general category from ICU. Combining marks count as printable here;
// `escapar` tests for them separately.
bool imprimible(char32_t c) {
  if (c == U' ') return true;
  const auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void escapar(std::string& out, char32_t c, char comilla) {
  switch (c) {
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\0':
      out += "\\0";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Only the quote that surrounds the text is escaped: an apostrophe inside double quotes stays
  // bare, and so does a double quote inside single ones.
  if (c == static_cast<char32_t>(comilla)) {
    out += '\\';
    out += comilla;
    return;
  }
  if (!imprimible(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND)) {
    // A scalar value has at most six hexadecimal digits, so the longest escape takes ten
    // characters and the closing zero.
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
    return;
  }
  platform::utf8::append(out, c);
}

void numero(std::string& out, std::size_t n) { out += std::to_string(n); }

}  // namespace

void escribir_citado(std::string& out, std::string_view texto) {
  out += '"';
  // The loop has no step of its own: it relies on `decode` to move `i` forward, past malformed
  // bytes too.
  for (std::size_t i = 0; i < texto.size();) {
    // As a lossy UTF-8 reading would show it.
    const char32_t c = platform::utf8::decode(texto, i).value_or(platform::utf8::kReplacement);
    escapar(out, c, '"');
  }
  out += '"';
}

void escribir_citado(std::string& out, char32_t ch) {
  out += '\'';
  // A `char32_t` can hold a surrogate or a number above 10FFFF, neither of which has a UTF-8 form.
  // It is replaced before `escapar` gets to encode it.
  if (!platform::utf8::is_scalar(ch)) ch = platform::utf8::kReplacement;
  escapar(out, ch, '\'');
  out += '\'';
}

// Appends to `out` without clearing it, so a caller can put the sentence after text of its own.
void ErrorSorvek::escribir(std::string& out) const {
  using namespace error;
  // There is one overload for each alternative of `Variante`; `std::visit` does not compile if one
  // is missing, so a new error needs its sentence here and its fields in `Depurador`.
  struct Escritor {
    std::string& o;
    void operator()(const CaracterInesperado& e) {
      o += "carácter inesperado ";
      escribir_citado(o, e.ch);
      o += " en la posición ";
      numero(o, e.pos);
    }
    void operator()(const NumeroInvalido& e) {
      o += "número inválido ";
      escribir_citado(o, e.texto);
      o += " en la posición ";
      numero(o, e.pos);
    }
    void operator()(const SintaxisInesperada& e) {
      o += "se esperaba ";
      o += e.esperaba;
      o += " en la posición ";
      numero(o, e.pos);
    }
    void operator()(const TextoSobrante& e) {
      o += "sobra texto desde la posición ";
      numero(o, e.pos);
    }
    void operator()(const ParentesisSinCerrar& e) {
      o += "paréntesis sin cerrar abierto en la posición ";
      numero(o, e.pos);
    }
    void operator()(const UnidadDesconocida& e) {
      o += "unidad desconocida: ";
      escribir_citado(o, e.simbolo);
    }
    void operator()(const UnidadAfinEnCompuesto& e) {
      o += e.simbolo;
      o += " no puede formar parte de una unidad compuesta; para un salto de temperatura usá K";
    }
    void operator()(const ConversionImposible& e) {
      o += "no se puede convertir ";
      escribir_texto(o, e.de);
      o += " a ";
      escribir_texto(o, e.a);
      o += ": no son la misma magnitud";
    }
    void operator()(const UnidadYaDefinida& e) {
      o += e.simbolo;
      o += " ya es una unidad del catálogo: no se puede redefinir";
    }
    void operator()(const UnidadPropiaInvalida& e) {
      escribir_citado(o, e.simbolo);
      o += " no sirve como unidad: ";
      o += e.motivo;
    }
    // `operador` is a verb phrase that completes the sentence, not a symbol. The "comparar en
    // atan2" raised by `atan2_` gives "no se puede comparar en atan2 velocidad y dinero: son
    // magnitudes distintas".
    void operator()(const Dimensiones& e) {
      o += "no se puede ";
      o += e.operador;
      o += ' ';
      escribir_texto(o, e.izq);
      o += " y ";
      escribir_texto(o, e.der);
      o += ": son magnitudes distintas";
    }
    void operator()(const ExponenteNoEntero& e) {
      o += "exponente no entero sobre ";
      escribir_texto(o, e.base);
      o += ": haría falta una fracción de unidad";
    }
    void operator()(const ExponenteConDimension& e) {
      o += "el exponente tiene dimensión (";
      escribir_texto(o, e.exp);
      o += "); debe ser un número";
    }
    // `posicion` is printed as stored, so whoever raises the error must count from 1. A base with
    // a dimension in a two-argument log reads "el argumento 2 es ...".
    void operator()(const ArgumentoConDimension& e) {
      o += e.funcion;
      o += "() exige un número sin unidad; el argumento ";
      numero(o, e.posicion);
      o += " es ";
      escribir_texto(o, e.dim);
    }
    void operator()(const TasaFaltante& e) {
      o += "falta la tasa de cambio de ";
      o += e.de;
      o += " a ";
      o += e.a;
    }
    void operator()(const MonedaConDimension& e) {
      o += "no se puede mezclar ";
      o += e.moneda;
      o += " con ";
      escribir_texto(o, e.dim);
    }
    void operator()(const VariableLibre& e) {
      o += "sin valor para ";
      escribir_citado(o, e.nombre);
    }
    void operator()(const FuncionDesconocida& e) {
      o += "función desconocida: ";
      o += e.nombre;
      o += "()";
    }
    // `esperaba` is text so that it can hold a range: three arguments to redondear give
    // "redondear() espera 1 o 2 argumentos y recibió 3".
    void operator()(const Aridad& e) {
      o += e.funcion;
      o += "() espera ";
      o += e.esperaba;
      o += " argumentos y recibió ";
      numero(o, e.recibio);
    }
    void operator()(const DivisionPorCero&) { o += "división por cero"; }
    void operator()(const FueraDeDominio& e) {
      o += "argumento fuera del dominio de ";
      o += e.funcion;
      o += "()";
    }
    void operator()(const Desbordamiento&) { o += "el resultado no cabe en la representación"; }
    void operator()(const SumaDeTemperaturas& e) {
      o += "no se pueden sumar dos temperaturas (";
      o += e.suma;
      o += "); para subir una temperatura sumale una diferencia en K: ";
      o += e.arreglo;
    }
  };
  std::visit(Escritor{out}, *v_);
}

std::string ErrorSorvek::texto() const {
  std::string s;
  escribir(s);
  return s;
}

namespace {

// Debug fields, written "nombre: valor" after the variant's name.
struct Campos {
  std::string& o;
  // True until the first field is written. It selects between the opening brace and a comma, and
  // tells `cerrar` whether there is a brace to close.
  bool primero = true;

  void abrir(std::string_view variante) { o += variante; }
  void nombre(std::string_view n) {
    o += primero ? " { " : ", ";
    primero = false;
    o += n;
    o += ": ";
  }
  // The overloads are chosen by the exact type of the field. A plain `int` would be ambiguous
  // between `std::size_t` and `char32_t`, so a new numeric field should be one of those or get its
  // own overload.
  void campo(std::string_view n, std::size_t v) {
    nombre(n);
    numero(o, v);
  }
  void campo(std::string_view n, char32_t c) {
    nombre(n);
    escribir_citado(o, c);
  }
  void campo(std::string_view n, std::string_view t) {
    nombre(n);
    escribir_citado(o, t);
  }
  void campo(std::string_view n, const Dimension& d) {
    nombre(n);
    // This call finds the free function for dimensions. Inside `ErrorSorvek::depuracion` the same
    // unqualified name would find the member function instead.
    o += depuracion(d);
  }
  // A variant without fields stays a bare name: "DivisionPorCero", against "TextoSobrante { pos: 4
  // }".
  void cerrar() {
    if (!primero) o += " }";
  }
};

}  // namespace

// The names of variants and fields are string literals, so renaming one in the header does not
// change them here.
std::string ErrorSorvek::depuracion() const {
  using namespace error;
  std::string s;
  // `c` writes into `s` by reference, so `s` must be declared first and is complete only after
  // `cerrar`.
  Campos c{s};
  struct Depurador {
    Campos& c;
    void operator()(const CaracterInesperado& e) {
      c.abrir("CaracterInesperado");
      c.campo("pos", e.pos);
      c.campo("ch", e.ch);
    }
    void operator()(const NumeroInvalido& e) {
      c.abrir("NumeroInvalido");
      c.campo("pos", e.pos);
      c.campo("texto", e.texto);
    }
    void operator()(const SintaxisInesperada& e) {
      c.abrir("SintaxisInesperada");
      c.campo("pos", e.pos);
      c.campo("esperaba", e.esperaba);
    }
    void operator()(const TextoSobrante& e) {
      c.abrir("TextoSobrante");
      c.campo("pos", e.pos);
    }
    void operator()(const ParentesisSinCerrar& e) {
      c.abrir("ParentesisSinCerrar");
      c.campo("pos", e.pos);
    }
    void operator()(const UnidadDesconocida& e) {
      c.abrir("UnidadDesconocida");
      c.campo("simbolo", e.simbolo);
    }
    void operator()(const UnidadAfinEnCompuesto& e) {
      c.abrir("UnidadAfinEnCompuesto");
      c.campo("simbolo", e.simbolo);
    }
    void operator()(const ConversionImposible& e) {
      c.abrir("ConversionImposible");
      c.campo("de", e.de);
      c.campo("a", e.a);
    }
    void operator()(const UnidadYaDefinida& e) {
      c.abrir("UnidadYaDefinida");
      c.campo("simbolo", e.simbolo);
    }
    void operator()(const UnidadPropiaInvalida& e) {
      c.abrir("UnidadPropiaInvalida");
      c.campo("simbolo", e.simbolo);
      c.campo("motivo", e.motivo);
    }
    void operator()(const Dimensiones& e) {
      c.abrir("Dimensiones");
      c.campo("operador", e.operador);
      c.campo("izq", e.izq);
      c.campo("der", e.der);
    }
    void operator()(const ExponenteNoEntero& e) {
      c.abrir("ExponenteNoEntero");
      c.campo("base", e.base);
    }
    void operator()(const ExponenteConDimension& e) {
      c.abrir("ExponenteConDimension");
      c.campo("exp", e.exp);
    }
    void operator()(const ArgumentoConDimension& e) {
      c.abrir("ArgumentoConDimension");
      c.campo("funcion", e.funcion);
      c.campo("posicion", e.posicion);
      c.campo("dim", e.dim);
    }
    void operator()(const TasaFaltante& e) {
      c.abrir("TasaFaltante");
      c.campo("de", e.de);
      c.campo("a", e.a);
    }
    void operator()(const MonedaConDimension& e) {
      c.abrir("MonedaConDimension");
      c.campo("moneda", e.moneda);
      c.campo("dim", e.dim);
    }
    void operator()(const VariableLibre& e) {
      c.abrir("VariableLibre");
      c.campo("nombre", e.nombre);
    }
    void operator()(const FuncionDesconocida& e) {
      c.abrir("FuncionDesconocida");
      c.campo("nombre", e.nombre);
    }
    void operator()(const Aridad& e) {
      c.abrir("Aridad");
      c.campo("funcion", e.funcion);
      c.campo("esperaba", e.esperaba);
      c.campo("recibio", e.recibio);
    }
    void operator()(const DivisionPorCero&) { c.abrir("DivisionPorCero"); }
    void operator()(const FueraDeDominio& e) {
      c.abrir("FueraDeDominio");
      c.campo("funcion", e.funcion);
    }
    void operator()(const Desbordamiento&) { c.abrir("Desbordamiento"); }
    void operator()(const SumaDeTemperaturas& e) {
      c.abrir("SumaDeTemperaturas");
      c.campo("suma", e.suma);
      c.campo("arreglo", e.arreglo);
    }
  };
  std::visit(Depurador{c}, *v_);
  // Closing here, after the visit, spares the overloads from doing it; they only open and list
  // their fields in declaration order.
  c.cerrar();
  return s;
}

}  // namespace sorvek::expr
