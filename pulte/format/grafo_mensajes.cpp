/*
 * Builds the byte strings that get signed, each through a Mensaje that reserves the exact or
 * longest total before appending. Two messages open with an ASCII tag and a version byte; the
 * other two carry no tag.
 */
#include "pulte/format/grafo_mensajes.hpp"

#include <string_view>

#include "pulte/format/mensaje.hpp"

namespace pulte::format::grafo {

ByteVec mensaje_rotacion_clave(const Bytes32& clave_vieja, const Bytes32& clave_nueva,
                               std::uint64_t sello) {
  static constexpr std::string_view kEtiqueta = "pulte-key-rotation";
  Mensaje m(kEtiqueta.size() + 1 + 32 + 32 + 8);
  // The chain yields an lvalue reference and fin accepts only an rvalue, hence the std::move.
  return std::move(m.ascii(kEtiqueta).u8(0x01).bytes(clave_vieja).bytes(clave_nueva).u64(sello))
      .fin();
}

ByteVec mensaje_revocacion_clave(const Bytes32& clave, std::uint8_t motivo, std::uint64_t sello,
                                 std::optional<std::uint64_t> sello_opcional) {
  static constexpr std::string_view kEtiqueta = "pulte-revocation";
  // Reserves the longer form, 16 + 1 + 32 + 1 + 8 + 1 + 8 = 67 bytes.
  Mensaje m(kEtiqueta.size() + 1 + 32 + 1 + 8 + 1 + 8);
  m.ascii(kEtiqueta).u8(0x01).bytes(clave).u8(motivo).u64(sello);
  if (sello_opcional) {
    m.u8(0x01).u64(*sello_opcional);
  } else {
    m.u8(0x00);
  }
  return std::move(m).fin();
}

ByteVec mensaje_a_firmar(std::span<const std::uint8_t> prefijo, std::uint64_t numero,
                         const Bytes32& hash) {
  // The prefix has no length field; its end is found by counting the fixed 40 bytes back from the
  // end.
  Mensaje m(prefijo.size() + 8 + 32);
  return std::move(m.bytes(prefijo).u64(numero).bytes(hash)).fin();
}

ByteVec mensaje_capacidad(const Bytes32& hash, std::uint32_t capacidades) {
  Mensaje m(32 + 4);
  return std::move(m.bytes(hash).u32(capacidades)).fin();
}

}  // namespace pulte::format::grafo
