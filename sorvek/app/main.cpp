// Program entry. Until the canvas is assembled, Sorvek runs as a line calculator
// over the expression language: each line is evaluated with its units, "nombre =
// expresión" binds a name for later lines, and "unidad saco = 50 kg" defines a
// unit. Lines come from the arguments, or from standard input when there are none.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace {

namespace expr = sorvek::expr;

std::string_view recortar(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A name made only of letters, digits and '_' (bytes above 0x7F count as
// letters so that accented names work); anything else is an expression.
bool es_nombre(std::string_view s) {
  if (s.empty() || (s.front() >= '0' && s.front() <= '9')) return false;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    bool ok = c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The '=' that separates a name from its expression, not one of "==", "<=", ">=", "!=".
std::size_t igual_de_asignacion(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '=') continue;
    bool antes =
        i > 0 && (s[i - 1] == '<' || s[i - 1] == '>' || s[i - 1] == '!' || s[i - 1] == '=');
    bool despues = i + 1 < s.size() && s[i + 1] == '=';
    if (!antes && !despues) return i;
  }
  return std::string_view::npos;
}

class Calculadora {
 public:
  // Evaluates one line; returns false when it failed.
  bool linea(std::string_view texto) {
    texto = recortar(texto);
    if (texto.empty() || texto.front() == '#') return true;
    std::size_t eq = igual_de_asignacion(texto);
    if (eq != std::string_view::npos) {
      std::string_view izq = recortar(texto.substr(0, eq));
      std::string_view der = recortar(texto.substr(eq + 1));
      constexpr std::string_view kUnidad = "unidad ";
      if (izq.substr(0, kUnidad.size()) == kUnidad) {
        std::string_view simbolo = recortar(izq.substr(kUnidad.size()));
        auto hecho = catalogo_.definir_texto(simbolo, der);
        if (!hecho) return fallo(hecho.error());
        std::printf("unidad %.*s\n", static_cast<int>(simbolo.size()), simbolo.data());
        return true;
      }
      if (es_nombre(izq)) {
        auto v = expr::eval::calcular_con(der, nombres_, catalogo_);
        if (!v) return fallo(v.error());
        std::printf("%.*s = %s\n", static_cast<int>(izq.size()), izq.data(), v->rotulo().c_str());
        nombres_ = std::move(nombres_).con(izq, *std::move(v));
        return true;
      }
    }
    auto v = expr::eval::calcular_con(texto, nombres_, catalogo_);
    if (!v) return fallo(v.error());
    std::printf("%s\n", v->rotulo().c_str());
    return true;
  }

 private:
  static bool fallo(const expr::ErrorSorvek& e) {
    std::fprintf(stderr, "error: %s\n", e.texto().c_str());
    return false;
  }

  expr::Catalogo catalogo_;
  expr::Mapa nombres_;
};

}  // namespace

int main(int argc, char** argv) {
  Calculadora calc;
  bool bien = true;
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) bien = calc.linea(argv[i]) && bien;
  } else {
    std::fputs(
        "sorvek: calculadora de líneas con unidades (el lienzo aún no está montado); "
        "escribe una expresión por línea\n",
        stderr);
    std::string l;
    while (std::getline(std::cin, l)) bien = calc.linea(l) && bien;
  }
  return bien ? 0 : 1;
}
