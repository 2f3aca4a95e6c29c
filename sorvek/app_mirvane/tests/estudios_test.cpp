// The memoised studies: the same answers as the studies themselves, made
// once per generation of the document, and made again after any change.
#include "sorvek/app_mirvane/estudios.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorvek/app_mirvane/cuerpo.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/store/estudio.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

void teclear_con_aplicar(Modelo& m, const std::string& linea) {
  m.entrada.editor.set_text(linea);
  m.aplicar(msg::Enviar{});
}

// Knobs a and c, b = a * c, a delay d; b selected.
Modelo modelo_de_prueba() {
  auto d = store::guion::parsear(
      "a = 5\n"
      "c = 2\n"
      "b = a * c + a * a\n"
      "d = retardo(0) <- b\n");
  EXPECT_TRUE(d);
  Modelo m = Modelo::nuevo(d ? std::move(*d) : core::doc::DocSorvek{}, std::nullopt);
  m.aplicar(msg::Perilla{0});
  m.aplicar(msg::Perilla{1});
  m.aplicar(msg::Seleccionar{2});
  return m;
}

TEST(Estudios, IgualesALosDeSiempre) {
  const Modelo m = modelo_de_prueba();
  const auto barrido = store::estudio::barrido(m.doc, 0, 2, 64);
  const auto campo = store::estudio::campo(m.doc, 0, 1, 2, 9, 9);
  ASSERT_TRUE(barrido);
  ASSERT_TRUE(campo);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.barrido(0, 2, 64), barrido);
    EXPECT_EQ(m.campo(0, 1, 2, 9, 9), campo);
  }
  EXPECT_EQ(m.estudios.calculados(), 2u);
  // Other arguments are other studies, and a failed study is kept too.
  EXPECT_EQ(m.barrido(0, 2, 8), store::estudio::barrido(m.doc, 0, 2, 8));
  EXPECT_FALSE(m.barrido(2, 2, 64));
  EXPECT_FALSE(m.barrido(2, 2, 64));
  EXPECT_EQ(m.estudios.calculados(), 4u);
}

TEST(Estudios, UnCuerpoPorCuadroNoRepiteElEstudio) {
  Modelo m = modelo_de_prueba();
  const tema::Tema t;
  // The field's node, then a curve: each drawn twice a frame, over frames.
  for (int cuadro = 0; cuadro < 3; ++cuadro) {
    ASSERT_TRUE(cuerpo::de(m, 2, 1.0f, t));
    ASSERT_TRUE(cuerpo::de(m, 2, 1.0f, t));
  }
  EXPECT_EQ(m.estudios.calculados(), 1u);
  m.aplicar(msg::Perilla{1});  // c back to a constant: b has one knob left
  ASSERT_EQ(m.vista_de(2), Vista{vista::Curva{0}});
  for (int cuadro = 0; cuadro < 3; ++cuadro) ASSERT_TRUE(cuerpo::de(m, 2, 1.0f, t));
  EXPECT_EQ(m.estudios.calculados(), 2u);
}

TEST(Estudios, UnCambioLosRehace) {
  Modelo m = modelo_de_prueba();
  const auto antes = m.barrido(0, 2, 64);
  ASSERT_TRUE(antes);
  teclear_con_aplicar(m, "b = a * 3");
  const auto despues = m.barrido(0, 2, 64);
  EXPECT_NE(despues, antes);
  EXPECT_EQ(despues, store::estudio::barrido(m.doc, 0, 2, 64));
}

// A curve or a field sets its knobs at every sample: turning one of them
// leaves what was found over it as the study finds it again, and drops the
// studies over other knobs.
TEST(Estudios, GirarLaPerillaGuardaSuCurva) {
  Modelo m = modelo_de_prueba();
  ASSERT_TRUE(m.barrido(0, 2, 64));
  ASSERT_TRUE(m.barrido(1, 2, 64));
  ASSERT_TRUE(m.campo(0, 1, 2, 9, 9));
  const auto hechos = m.estudios.calculados();
  m.aplicar(msg::ArrastrarPerilla{0, 3.0f});
  m.aplicar(msg::ArrastrarPerilla{0, -1.0f});
  EXPECT_EQ(m.barrido(0, 2, 64), store::estudio::barrido(m.doc, 0, 2, 64));
  EXPECT_EQ(m.campo(0, 1, 2, 9, 9), store::estudio::campo(m.doc, 0, 1, 2, 9, 9));
  EXPECT_EQ(m.estudios.calculados(), hechos);
  // The curve over c depends on a, which moved: made again.
  EXPECT_EQ(m.barrido(1, 2, 64), store::estudio::barrido(m.doc, 1, 2, 64));
  EXPECT_EQ(m.estudios.calculados(), hechos + 1);
}

// Every message that changes the document or its evaluation moves the
// generation on; those that only move the view keep the studies.
TEST(Estudios, GeneracionPorMensaje) {
  struct Caso {
    const char* nombre;
    Msg msg;
    bool cambia;
  };
  const std::vector<Caso> casos = {
      {"Enviar", msg::Enviar{}, true},
      {"Perilla", msg::Perilla{1}, true},
      {"ArrastrarPerilla", msg::ArrastrarPerilla{0, 1.0f}, true},
      {"MoverNodo", msg::MoverNodo{2, 5.0f, 0.0f}, true},
      {"Conectar", msg::Conectar{0, 2, 0}, true},
      {"Borrar", msg::Borrar{}, true},
      {"Avanzar", msg::Avanzar{}, true},
      {"Seleccionar", msg::Seleccionar{0}, false},
      {"Deseleccionar", msg::Deseleccionar{}, false},
      {"Desplazar", msg::Desplazar{3.0f, 4.0f}, false},
      {"Zoom", msg::Zoom{1.0f}, false},
      {"VistaInicial", msg::VistaInicial{}, false},
      {"Nada", msg::Nada{}, false},
      {"CierrePendiente", msg::CierrePendiente{}, false},
  };
  for (const Caso& c : casos) {
    Modelo m = modelo_de_prueba();
    if (std::holds_alternative<msg::Enviar>(c.msg)) m.entrada.editor.set_text("e = 4");
    ASSERT_FALSE(m.doc.retardos().empty()) << m.mensaje.value_or("");
    const std::uint64_t g = m.generacion;
    m.aplicar(c.msg);
    EXPECT_EQ(m.generacion != g, c.cambia) << c.nombre;
  }
}

TEST(Estudios, EntrarYVolverLosRehacen) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  teclear_con_aplicar(m, "a = 2");
  const std::uint64_t g = m.generacion;
  m.aplicar(msg::Entrar{0});  // not a subgraph: nothing changes
  EXPECT_EQ(m.generacion, g);
  m.aplicar(msg::Volver{});  // already at the root
  EXPECT_EQ(m.generacion, g);
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
