// The binary record of a canvas document: every field, positions, cables, the
// id counter and nested documents included, in the compact binary encoding.
// Content names hash these bytes, so the order of every field is the format.
#pragma once

#include "platform/result/result.hpp"
#include "pulte/format/codificacion.hpp"
#include "sorvek/core/doc.hpp"

namespace sorvek::store::registro {

using pulte::format::Bytes;
using pulte::format::ErrorDecodificacion;
using pulte::format::TramoBytes;

// Never fails; the same document always gives the same bytes. Nesting of any
// depth is written without recursion.
void escribir(pulte::format::Codificador& e, const core::doc::DocSorvek& d);
Bytes codificar(const core::doc::DocSorvek& d);

// The document the bytes describe; bytes after it are ignored. A node whose id
// is not its key fails as `Invalid`; a repeated node key replaces the earlier
// entry. Nesting deeper than the decoder's bound
// fails as `Invalid`. `siguiente` is raised above the largest node id of each
// level, so that adding a node never overwrites one.
[[nodiscard]] bool leer(pulte::format::Decodificador& d, core::doc::DocSorvek& out);
platform::Result<core::doc::DocSorvek, ErrorDecodificacion> decodificar(TramoBytes bytes);

}  // namespace sorvek::store::registro
