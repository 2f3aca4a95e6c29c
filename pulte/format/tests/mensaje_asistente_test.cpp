/*
 * Fixes the wire form of the assistant messages, a variant index followed by the fields of that
 * alternative, and the error code for each way of breaking it.
 */
#include "pulte/format/mensaje_asistente.hpp"

#include <gtest/gtest.h>

namespace {

using namespace pulte::format;
using namespace pulte::format::cable;
using Bytes = std::vector<std::uint8_t>;

TEST(MensajeAsistente, ConsultaBytes) {
  Contexto ctx{{"a", "bc"}, std::nullopt, Bytes32{}};
  MensajeAsistente m{Consulta{300, "hola", ctx}};
  Bytes b = m.serializar();
  // Index 0, then 300 as a varint: 300 is 2 * 128 + 44, giving 0xAC and 0x02. Texts and lists
  // carry their length first, and the two optionals show an absent and a present marker.
  Bytes esperado{0x00, 0xAC, 0x02, 4, 'h', 'o', 'l', 'a', 2, 1, 'a', 2, 'b', 'c', 0x00, 0x01};
  esperado.insert(esperado.end(), 32, 0);
  EXPECT_EQ(b, esperado);
  EXPECT_EQ(MensajeAsistente::deserializar(b), m);
}

TEST(MensajeAsistente, PropuestaBytes) {
  MensajeAsistente m{Propuesta{1, LanzarApp{200}, "", 1.0f}};
  // The action has its own index, 0, inside the proposal. 200 becomes 0xC8 0x01, the empty text is
  // one zero, and 1.0f is stored little-endian.
  EXPECT_EQ(m.serializar(), (Bytes{0x01, 0x01, 0x00, 0xC8, 0x01, 0x00, 0x00, 0x00, 0x80, 0x3F}));
  for (AccionPropuesta a :
       {AccionPropuesta{InstalarApp{Bytes32{1}}}, AccionPropuesta{CambiarConfiguracion{Bytes32{2}}},
        AccionPropuesta{Notar{"nota"}}}) {
    MensajeAsistente p{Propuesta{9, a, "t", 0.5f}};
    EXPECT_EQ(MensajeAsistente::deserializar(p.serializar()), p);
  }
  MensajeAsistente e{Error{7, "mal"}};
  EXPECT_EQ(e.serializar(), (Bytes{0x02, 0x07, 3, 'm', 'a', 'l'}));
  Bytes con_cola = e.serializar();
  con_cola.push_back(0xff);
  EXPECT_EQ(MensajeAsistente::deserializar(con_cola), e);
}

TEST(MensajeAsistente, IndicesFueraDeRango) {
  // Indices 0 to 2 are taken, so 3 names no alternative.
  EXPECT_EQ(MensajeAsistente::deserializar(Bytes{0x03, 0x00, 0x00}).error(),
            ErrorDecodificacion::Invalido);
  // The action index 4 is one past the four actions.
  Bytes accion{0x01, 0x01, 0x04, 0x00};
  EXPECT_FALSE(MensajeAsistente::deserializar(accion));
  EXPECT_EQ(MensajeAsistente::deserializar(Bytes{0x02, 0x07}).error(),
            ErrorDecodificacion::FinDeDatos);
  EXPECT_EQ(MensajeAsistente::deserializar(Bytes{0x02, 0x07, 1, 0xff}).error(),
            ErrorDecodificacion::Utf8Invalido);
  // Id, empty text and empty list are fine; the marker 2 is what fails.
  EXPECT_EQ(MensajeAsistente::deserializar(Bytes{0x00, 0x07, 0, 0, 0x02}).error(),
            ErrorDecodificacion::OpcionInvalida);
}

}  // namespace
