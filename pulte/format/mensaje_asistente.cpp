/*
 * Encodes an assistant message as the index of its variant alternative followed by that
 * alternative's fields, and decodes it the same way. The public methods hand escribir and leer to
 * the shared codec, and both pass a proposal's action on to a nested pair that uses the same index
 * scheme. Writer and reader must list fields in the same order, because no field names are
 * written.
 */
#include "pulte/format/mensaje_asistente.hpp"

#include "pulte/format/registro_p.hpp"

namespace pulte::format::cable {
namespace {

void escribir_accion(Codificador& e, const AccionPropuesta& a) {
  // The index is the wire value, so reordering the alternatives of AccionPropuesta changes the
  // format.
  e.variante(static_cast<std::uint32_t>(a.index()));
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, LanzarApp>) {
          e.u32(v.app);
        } else if constexpr (std::is_same_v<T, Notar>) {
          e.text(v.texto);
        } else {
          // InstalarApp and CambiarConfiguracion share this branch: both write only a hash, and
          // the index alone tells them apart.
          e.fijo(v.hash);
        }
      },
      a);
}

bool leer_accion(Decodificador& d, AccionPropuesta& a) {
  std::uint32_t i = 0;
  // The bound is the number of alternatives and must grow with them; the default case below stands
  // for index 3.
  if (!d.variante(i, 4)) return false;
  switch (i) {
    case 0: {
      // Each case fills a local and assigns it only once complete, so a failed read leaves the
      // caller's action as it was.
      LanzarApp v;
      if (!d.u32(v.app)) return false;
      a = v;
      return true;
    }
    case 1: {
      InstalarApp v;
      if (!d.fijo(v.hash)) return false;
      a = v;
      return true;
    }
    case 2: {
      CambiarConfiguracion v;
      if (!d.fijo(v.hash)) return false;
      a = v;
      return true;
    }
    default: {
      Notar v;
      if (!d.text(v.texto)) return false;
      a = std::move(v);
      return true;
    }
  }
}

void escribir(Codificador& e, const MensajeAsistente& m) {
  e.variante(static_cast<std::uint32_t>(m.cuerpo.index()));
  // A new alternative needs its own branch here, otherwise only its index would be written.
  if (const auto* c = std::get_if<Consulta>(&m.cuerpo)) {
    e.u64(c->id);
    e.text(c->texto);
    e.list(c->contexto.textos, [](Codificador& en, const std::string& s) { en.text(s); });
    e.opcional(c->contexto.primer_hash, detail::escribir_fijo32);
    e.opcional(c->contexto.segundo_hash, detail::escribir_fijo32);
  } else if (const auto* p = std::get_if<Propuesta>(&m.cuerpo)) {
    e.u64(p->id);
    escribir_accion(e, p->accion);
    e.text(p->texto);
    e.f32(p->peso);
  } else if (const auto* r = std::get_if<Error>(&m.cuerpo)) {
    e.u64(r->id);
    e.text(r->texto);
  }
}

bool leer(Decodificador& d, MensajeAsistente& m) {
  std::uint32_t i = 0;
  if (!d.variante(i, 3)) return false;
  switch (i) {
    case 0: {
      Consulta c;
      // The && chain reads in the order escribir wrote and stops at the first field that fails.
      if (!(d.u64(c.id) && d.text(c.texto) &&
            d.list(c.contexto.textos,
                   [](Decodificador& de, std::string& s) { return de.text(s); }) &&
            d.opcional(c.contexto.primer_hash, detail::leer_fijo32) &&
            d.opcional(c.contexto.segundo_hash, detail::leer_fijo32))) {
        return false;
      }
      m.cuerpo = std::move(c);
      return true;
    }
    case 1: {
      Propuesta p;
      if (!(d.u64(p.id) && leer_accion(d, p.accion) && d.text(p.texto) && d.f32(p.peso))) {
        return false;
      }
      m.cuerpo = std::move(p);
      return true;
    }
    default: {
      Error r;
      if (!(d.u64(r.id) && d.text(r.texto))) return false;
      m.cuerpo = std::move(r);
      return true;
    }
  }
}

}  // namespace

Bytes MensajeAsistente::serializar() const { return codificar(*this, escribir); }

platform::Result<MensajeAsistente, ErrorDecodificacion> MensajeAsistente::deserializar(
    TramoBytes bytes) {
  return decodificar<MensajeAsistente>(bytes, leer);
}

}  // namespace pulte::format::cable
