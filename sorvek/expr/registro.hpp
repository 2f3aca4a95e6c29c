// The binary record of values and of everything inside them, in the compact
// binary encoding. Field order, variant indices and the decimal texts are the
// format: content names hash these bytes, so a decimal keeps its scale and the
// sign of its zero ("1.50", "-0.00").
#pragma once

#include "platform/decimal/decimal.hpp"
#include "platform/result/result.hpp"
#include "pulte/format/codificacion.hpp"
#include "sorvek/expr/dimension.hpp"
#include "sorvek/expr/magnitud.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr::registro {

using pulte::format::Codificador;
using pulte::format::Decodificador;
using pulte::format::ErrorDecodificacion;

// Writers: never fail. A unit whose text reads back as the same built-in unit
// travels as that text; any other unit travels with its whole definition.
void escribir(Codificador& e, const platform::Decimal& d);
void escribir(Codificador& e, const Magnitud& m);
void escribir(Codificador& e, const Moneda& m);
void escribir(Codificador& e, const Dimension& d);
void escribir(Codificador& e, const Factor& f);
void escribir(Codificador& e, const Unidad& u);
void escribir(Codificador& e, const Valor& v);

// Readers: the exact inverses. On failure they return false and the decoder
// keeps the first failure met (`Decodificador::error`); the output is then not to be
// used.
[[nodiscard]] bool leer(Decodificador& d, platform::Decimal& out);
[[nodiscard]] bool leer(Decodificador& d, Magnitud& out);
[[nodiscard]] bool leer(Decodificador& d, Moneda& out);
[[nodiscard]] bool leer(Decodificador& d, Dimension& out);
[[nodiscard]] bool leer(Decodificador& d, Factor& out);
[[nodiscard]] bool leer(Decodificador& d, Unidad& out);
[[nodiscard]] bool leer(Decodificador& d, Valor& out);

// A whole value record; bytes after the value are ignored.
pulte::format::Bytes codificar(const Valor& v);
platform::Result<Valor, ErrorDecodificacion> decodificar(pulte::format::TramoBytes bytes);

}  // namespace sorvek::expr::registro
