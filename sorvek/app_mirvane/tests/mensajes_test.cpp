#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using mirvane::entrada::Key;
using mirvane::entrada::KeyEvent;
using mirvane::entrada::KeyState;
using mirvane::entrada::NamedKey;
namespace ev = mirvane::widgets::text_input::evento;

// The message as one short text, so the key table reads as a table.
std::string como_texto(const std::optional<Msg>& m) {
  if (!m) return "-";
  struct Nombre {
    std::string operator()(const msg::Campo& c) const {
      const auto* k = std::get_if<ev::Key>(&c.evento);
      if (k == nullptr) return "Campo(?)";
      const std::string* t = k->key.key.character();
      return "Campo(" + (t ? *t : std::string(mirvane::entrada::nombre(*k->key.key.named()))) +
             (k->key.state == KeyState::Pressed ? "" : ",suelta") + ")";
    }
    std::string operator()(const msg::Enviar&) const { return "Enviar"; }
    std::string operator()(const msg::Seleccionar&) const { return "Seleccionar"; }
    std::string operator()(const msg::Deseleccionar&) const { return "Deseleccionar"; }
    std::string operator()(const msg::Entrar& e) const {
      return "Entrar(" + std::to_string(e.id) + ")";
    }
    std::string operator()(const msg::Volver&) const { return "Volver"; }
    std::string operator()(const msg::MoverNodo&) const { return "MoverNodo"; }
    std::string operator()(const msg::Conectar&) const { return "Conectar"; }
    std::string operator()(const msg::Desplazar&) const { return "Desplazar"; }
    std::string operator()(const msg::Zoom&) const { return "Zoom"; }
    std::string operator()(const msg::ArrastrarPerilla&) const { return "ArrastrarPerilla"; }
    std::string operator()(const msg::Perilla&) const { return "Perilla"; }
    std::string operator()(const msg::Borrar&) const { return "Borrar"; }
    std::string operator()(const msg::Avanzar&) const { return "Avanzar"; }
    std::string operator()(const msg::Guardar&) const { return "Guardar"; }
    std::string operator()(const msg::VistaInicial&) const { return "VistaInicial"; }
    std::string operator()(const msg::ModoDidactico&) const { return "ModoDidactico"; }
    std::string operator()(const msg::Nada&) const { return "Nada"; }
  };
  return std::visit(Nombre{}, *m);
}

KeyEvent tecla(Key k, std::optional<std::string> texto, bool ctrl,
               KeyState estado = KeyState::Pressed) {
  KeyEvent e;
  e.key = std::move(k);
  e.text = std::move(texto);
  e.modifiers.ctrl = ctrl;
  e.state = estado;
  return e;
}

KeyEvent letra(const std::string& t, bool ctrl = false) {
  return tecla(Key::Character{t}, t, ctrl);
}

core::doc::DocSorvek leer(const std::string& guion) {
  auto d = store::guion::parsear(guion);
  EXPECT_TRUE(d) << d.error().texto();
  return d ? std::move(*d) : core::doc::DocSorvek{};
}

TEST(Mensajes, EsUnValorDeCopiaProfunda) {
  Msg a = msg::Campo{ev::Key{letra("ñandú")}};
  Msg b = a;
  std::get<ev::Key>(std::get<msg::Campo>(a).evento).key.key = Key::Character{"x"};
  EXPECT_EQ(como_texto(b), "Campo(ñandú)");
  EXPECT_EQ(std::variant_size_v<Msg>, 18u);
  EXPECT_EQ(Msg(msg::Nada{}).index(), 17u);
  EXPECT_EQ(Msg(msg::Zoom{}).index(), 9u);
}

TEST(Mensajes, MapaDeTeclas) {
  struct Caso {
    KeyEvent k;
    bool vacia;    // command input empty
    bool adentro;  // inside a subgraph
    bool con_sel;  // node 3 selected
    const char* sale;
  };
  const Caso casos[] = {
      {tecla(NamedKey::Space, " ", false), true, false, false, "Avanzar"},
      {tecla(NamedKey::Space, " ", false), false, false, false, "Campo(Space)"},
      {letra("y"), true, false, false, "ModoDidactico"},
      {letra("Y"), true, false, false, "ModoDidactico"},
      {letra("y"), false, false, false, "Campo(y)"},
      {tecla(NamedKey::Delete, std::nullopt, false), false, false, true, "Borrar"},
      {tecla(NamedKey::Delete, std::nullopt, false), true, false, false, "Borrar"},
      {letra("c", true), false, false, true, "-"},
      {letra("v", true), true, false, false, "-"},
      {letra("a", true), false, false, false, "-"},
      {letra("z", true), false, false, false, "-"},
      {tecla(NamedKey::Enter, std::nullopt, true), true, false, true, "Entrar(3)"},
      {tecla(NamedKey::Enter, std::nullopt, true), true, false, false, "-"},
      {tecla(NamedKey::Enter, std::nullopt, false), false, false, true, "Enviar"},
      {tecla(NamedKey::Escape, std::nullopt, false), true, true, true, "Volver"},
      {tecla(NamedKey::Escape, std::nullopt, false), true, false, true, "Deseleccionar"},
      {letra("0", true), true, false, false, "VistaInicial"},
      {letra("0"), true, false, false, "Campo(0)"},
      {letra("s", true), false, true, false, "Guardar"},
      {letra("S", true), false, false, false, "Guardar"},
      {letra("s"), true, false, false, "Campo(s)"},
      {letra("ñ", true), true, false, false, "-"},
      {tecla(NamedKey::ArrowLeft, std::nullopt, true), false, false, false, "Campo(ArrowLeft)"},
      {tecla(NamedKey::Backspace, std::nullopt, false), false, false, false, "Campo(Backspace)"},
      {tecla(Key::Character{"s"}, "s", true, KeyState::Released), false, false, false, "-"},
      {tecla(NamedKey::Delete, std::nullopt, false, KeyState::Released), false, false, true, "-"},
  };
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo({}, std::nullopt);
    if (!c.vacia) m.entrada.editor.set_text("ab");
    if (c.adentro) m.escalones.push_back(Escalon{});
    if (c.con_sel) m.seleccion = 3;
    EXPECT_EQ(como_texto(m.on_key(c.k)), c.sale)
        << como_texto(Msg(msg::Campo{ev::Key{c.k}})) << " ctrl=" << c.k.modifiers.ctrl
        << " vacia=" << c.vacia << " adentro=" << c.adentro;
  }
}

// Shift, Alt and Meta change nothing; the input gets the key as pressed.
TEST(Mensajes, LaTeclaPasaIgualAlCampo) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  KeyEvent k = letra("q");
  k.modifiers.shift = k.modifiers.alt = k.modifiers.meta = true;
  k.repeat = true;
  const auto r = m.on_key(k);
  ASSERT_TRUE(r);
  const auto& dado = std::get<ev::Key>(std::get<msg::Campo>(*r).evento).key;
  EXPECT_EQ(dado, k);
  EXPECT_EQ(como_texto(m.on_key(tecla(Key::Character{"Y"}, "Y", false))), "ModoDidactico");
}

TEST(Mensajes, ModoDidactico) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  m.aplicar(msg::ModoDidactico{});
  EXPECT_TRUE(m.didactico);
  EXPECT_EQ(m.mensaje, "modo didáctico: los enteros se ven como yupanas");
  m.aplicar(msg::ModoDidactico{});
  EXPECT_FALSE(m.didactico);
  EXPECT_EQ(m.mensaje, "modo didáctico apagado");
}

// The command input pastes from the model's clipboard adapter.
TEST(Mensajes, CampoUsaElPortapapeles) {
  Modelo m = Modelo::nuevo({}, std::nullopt);
  auto falso = std::make_shared<mirvane::widgets::text_editor_core::clipboard::MemClipboard>();
  falso->set("x = 2");
  m.portapapeles = falso;
  m.aplicar(msg::Campo{ev::Key{letra("v", true)}});
  EXPECT_EQ(m.entrada.text(), "x = 2");
  m.aplicar(msg::Campo{ev::Key{letra("a", true)}});
  m.aplicar(msg::Campo{ev::Key{letra("x", true)}});
  EXPECT_EQ(falso->get(), "x = 2");
  EXPECT_TRUE(m.entrada.is_empty());
  m.portapapeles.reset();
  m.aplicar(msg::Campo{ev::Key{letra("v", true)}});
  m.aplicar(msg::Campo{ev::Key{letra("k")}});
  EXPECT_EQ(m.entrada.text(), "k");
}

// 19 px and then 76 px on a 0..10 knob, as the knob's track turns pixels
// into offsets (the range over the node width of 190).
TEST(Mensajes, ArrastrarPerilla) {
  core::doc::DocSorvek d;
  const auto x = d.expresion("5");
  Modelo m = Modelo::nuevo(d, std::nullopt);
  m.perilla(x);
  const auto desplazamiento = [](float px) { return 10.0f * (px / 190.0f); };
  m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(x), desplazamiento(19)});
  ASSERT_TRUE(m.arrastre);
  EXPECT_NEAR(m.arrastre->second, 6.0, 1e-6);
  EXPECT_NEAR(std::get<0>(*m.valor_perilla(x)), 6.0, 1e-9);
  m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(x), desplazamiento(76)});
  EXPECT_NEAR(m.arrastre->second, 10.0, 1e-6);
  EXPECT_NEAR(std::get<0>(*m.valor_perilla(x)), 10.0, 1e-9);

  // Past the top the knob stops, the running value does not; a second drag
  // continues from it, and a NaN offset is dropped.
  m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(x), 7.0f});
  m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(x), 0.0f});
  m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(x), std::nanf("")});
  EXPECT_NEAR(m.arrastre->second, 17.0, 1e-6);
  EXPECT_NEAR(std::get<0>(*m.valor_perilla(x)), 10.0, 1e-9);
  m.aplicar(msg::ArrastrarPerilla{static_cast<std::uint32_t>(x), -9.0f});
  EXPECT_NEAR(std::get<0>(*m.valor_perilla(x)), 8.0, 1e-9);
  m.aplicar(msg::Perilla{static_cast<std::uint32_t>(x)});
  EXPECT_FALSE(m.arrastre);
}

TEST(Mensajes, MovimientosBaratos) {
  core::doc::DocSorvek d;
  d.agregar_en(core::doc::cuerpo::Constante{expr::Valor::numero(expr::Magnitud::entero(1))}, 10,
               20);
  Modelo m = Modelo::nuevo(d, std::nullopt);
  m.seleccion = 0;
  m.mensaje = "queda";
  const auto evals = m.evaluaciones;
  m.aplicar(msg::MoverNodo{0, 5, -3});
  m.aplicar(msg::MoverNodo{7, 5, -3});
  m.aplicar(msg::MoverNodo{0, std::nanf(""), 1});
  m.aplicar(msg::MoverNodo{0, 3e38f, 0});
  m.aplicar(msg::MoverNodo{0, 3e38f, 0});
  EXPECT_EQ(m.doc.nodos.at(0).x, 3e38f + 15.0f);
  EXPECT_EQ(m.doc.nodos.at(0).y, 17.0f);
  m.aplicar(msg::Desplazar{4, 6});
  m.aplicar(msg::Desplazar{std::nanf(""), 6});
  EXPECT_EQ(m.pan, (std::pair{4.0f, 6.0f}));

  // About the centre of 1200 x 800: the point under (600, 400) stays.
  m.aplicar(msg::Zoom{-10});
  EXPECT_NEAR(m.zoom, std::exp(1.0f), 1e-5);
  EXPECT_NEAR((600.0f - m.pan.first) / m.zoom, 596.0f, 1e-3);
  EXPECT_NEAR((400.0f - m.pan.second) / m.zoom, 394.0f, 1e-3);
  const auto antes = std::pair{m.pan, m.zoom};
  m.aplicar(msg::Zoom{std::nanf("")});
  EXPECT_EQ(std::pair(m.pan, m.zoom), antes);
  m.aplicar(msg::Zoom{1e30f});
  EXPECT_EQ(m.zoom, 0.25f);
  EXPECT_EQ(m.evaluaciones, evals);
  EXPECT_EQ(m.seleccion, 0u);
  EXPECT_EQ(m.mensaje, "queda");

  m.aplicar(msg::VistaInicial{});
  EXPECT_EQ(m.pan, (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(m.zoom, 1.0f);
  EXPECT_FALSE(m.mensaje);
  m.aplicar(msg::Seleccionar{99});
  EXPECT_EQ(m.seleccion, 99u);
  m.mensaje = "x";
  m.aplicar(msg::Deseleccionar{});
  EXPECT_FALSE(m.seleccion || m.mensaje);
}

TEST(Mensajes, Conectar) {
  Modelo m = Modelo::nuevo(leer("a = 2\nb = 3\nc = p + q\n"), std::nullopt);
  m.mensaje = "queda";
  m.aplicar(msg::Conectar{0, 2, 2});  // past the two pins
  m.aplicar(msg::Conectar{0, 9, 0});  // no such target
  EXPECT_EQ(m.mensaje, "queda");
  EXPECT_TRUE(m.doc.aristas.empty());
  m.aplicar(msg::Conectar{0, 2, 0});
  m.aplicar(msg::Conectar{1, 2, 1});
  EXPECT_FALSE(m.mensaje);
  ASSERT_NE(m.estado.valor(2), nullptr);
  ASSERT_TRUE(m.estado.valor(2)->has_value());
  EXPECT_EQ(expr::a_texto(m.estado.valor(2)->value()), "5");
  m.aplicar(msg::Conectar{2, 2, 0});  // a loop
  ASSERT_TRUE(m.mensaje);
  EXPECT_FALSE(m.mensaje->empty());
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
