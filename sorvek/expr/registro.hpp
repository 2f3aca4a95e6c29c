// The binary record of values and of everything inside them, in the compact
// binary encoding. Field order, variant indices and the decimal texts are the
// format: content names hash these bytes, so a decimal keeps its scale and the
// sign of its zero ("1.50", "-0.00").
#pragma once

#include "platform/decimal/decimal.hpp"
#include "platform/result/result.hpp"
#include "pulte/format/encoding.hpp"
#include "sorvek/expr/dimension.hpp"
#include "sorvek/expr/magnitud.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr::registro {

using pulte::format::DecodeError;
using pulte::format::Decoder;
using pulte::format::Encoder;

// Writers: never fail. A unit whose text reads back as the same built-in unit
// travels as that text; any other unit travels with its whole definition.
void escribir(Encoder& e, const platform::Decimal& d);
void escribir(Encoder& e, const Magnitud& m);
void escribir(Encoder& e, const Moneda& m);
void escribir(Encoder& e, const Dimension& d);
void escribir(Encoder& e, const Factor& f);
void escribir(Encoder& e, const Unidad& u);
void escribir(Encoder& e, const Valor& v);

// Readers: the exact inverses. On failure they return false and the decoder
// keeps the first failure met (`Decoder::error`); the output is then not to be
// used.
[[nodiscard]] bool leer(Decoder& d, platform::Decimal& out);
[[nodiscard]] bool leer(Decoder& d, Magnitud& out);
[[nodiscard]] bool leer(Decoder& d, Moneda& out);
[[nodiscard]] bool leer(Decoder& d, Dimension& out);
[[nodiscard]] bool leer(Decoder& d, Factor& out);
[[nodiscard]] bool leer(Decoder& d, Unidad& out);
[[nodiscard]] bool leer(Decoder& d, Valor& out);

// A whole value record; bytes after the value are ignored.
pulte::format::Bytes codificar(const Valor& v);
platform::Result<Valor, DecodeError> decodificar(pulte::format::ByteSpan bytes);

}  // namespace sorvek::expr::registro
