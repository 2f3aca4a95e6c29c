#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/tests/ayuda.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {
namespace {

using mirvane::input::Key;
using mirvane::input::KeyEvent;
using mirvane::input::KeyState;
using mirvane::input::NamedKey;
namespace ev = mirvane::widgets::text_input::event;

// The message as one short text, so the key table reads as a table.
std::string como_texto(const std::optional<Msg>& m) {
  if (!m) return "-";
  struct Nombre {
    std::string operator()(const msg::Campo& c) const {
      const auto* k = std::get_if<ev::Key>(&c.evento);
      if (k == nullptr) return "Campo(?)";
      const std::string* t = k->key.key.character();
      return "Campo(" + (t ? *t : std::string(mirvane::input::name(*k->key.key.named()))) +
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
    std::string operator()(const msg::Deshacer&) const { return "Deshacer"; }
    std::string operator()(const msg::Rehacer&) const { return "Rehacer"; }
    std::string operator()(const msg::CierrePendiente&) const { return "CierrePendiente"; }
    std::string operator()(const msg::FocoLinea&) const { return "FocoLinea"; }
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

KeyEvent con_shift(KeyEvent k) {
  k.modifiers.shift = true;
  return k;
}

using ::sorvek::app_mirvane::prueba::leer;

TEST(Mensajes, EsUnValorDeCopiaProfunda) {
  Msg a = msg::Campo{ev::Key{letra("ñandú")}};
  Msg b = a;
  std::get<ev::Key>(std::get<msg::Campo>(a).evento).key.key = Key::Character{"x"};
  EXPECT_EQ(como_texto(b), "Campo(ñandú)");
  EXPECT_EQ(std::variant_size_v<Msg>, 22u);
  EXPECT_EQ(Msg(msg::FocoLinea{}).index(), 21u);
  EXPECT_EQ(Msg(msg::Nada{}).index(), 17u);
  EXPECT_EQ(Msg(msg::Rehacer{}).index(), 19u);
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
      {letra("y"), true, false, false, "Campo(y)"},
      {letra("Y"), true, false, false, "Campo(Y)"},
      {letra("y"), false, false, false, "Campo(y)"},
      {letra("d", true), true, false, false, "ModoDidactico"},
      {letra("D", true), false, false, false, "ModoDidactico"},
      {tecla(NamedKey::Delete, std::nullopt, false), false, false, true, "Campo(Delete)"},
      {tecla(NamedKey::Delete, std::nullopt, true), false, false, true, "Campo(Delete)"},
      {tecla(NamedKey::Delete, std::nullopt, false), true, false, true, "Borrar"},
      {tecla(NamedKey::Delete, std::nullopt, false), true, false, false, "Borrar"},
      {letra("c", true), false, false, true, "Campo(c)"},
      {letra("C", true), true, false, true, "Campo(C)"},
      {letra("v", true), true, false, false, "Campo(v)"},
      {letra("x", true), false, false, false, "Campo(x)"},
      {letra("a", true), false, false, false, "Campo(a)"},
      {letra("z", true), false, false, false, "Campo(z)"},
      {letra("z", true), true, false, false, "Deshacer"},
      {letra("Z", true), true, false, false, "Deshacer"},  // Caps Lock
      {con_shift(letra("Z", true)), true, false, false, "Rehacer"},
      {con_shift(letra("Z", true)), false, false, false, "Campo(Z)"},
      {letra("y", true), true, false, false, "Rehacer"},
      {letra("y", true), false, false, false, "Campo(y)"},
      {letra("/", true), false, false, false, "-"},
      {letra("k", true), false, false, false, "-"},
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

// The keys of a typed text, one per character; a blank is the Space key.
std::vector<KeyEvent> escrito(const std::string& t) {
  std::vector<KeyEvent> teclas;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t n = 1;
    while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
    const std::string c = t.substr(i, n);
    teclas.push_back(c == " " ? tecla(NamedKey::Space, " ", false) : letra(c));
    i += n;
  }
  return teclas;
}

std::vector<KeyEvent> y_luego(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

KeyEvent nombrada(NamedKey k) { return tecla(k, std::nullopt, false); }

// Every node as "name:body" (or its body alone), ascending by id.
std::string nodos_de(const Modelo& m) {
  std::string out;
  for (const auto& [id, n] : m.doc.nodos) {
    core::doc::Nodo cuerpo = n;
    cuerpo.nombre.reset();
    if (!out.empty()) out += ",";
    out += (n.nombre ? *n.nombre + ":" : std::string()) + cuerpo.etiqueta();
  }
  return out;
}

// Key sequences on the command line, from the same canvas (v = 3 selected,
// v2 = v * 2 below it) and clipboard, through the key map and the update as
// the runtime sends them: the text, the status line, the document and the
// clipboard after.
TEST(Mensajes, TeclasDeLaLineaDeOrdenes) {
  const KeyEvent del = nombrada(NamedKey::Delete);
  const KeyEvent home = nombrada(NamedKey::Home);
  const KeyEvent enter = nombrada(NamedKey::Enter);
  const KeyEvent derecha = nombrada(NamedKey::ArrowRight);
  const KeyEvent izquierda = nombrada(NamedKey::ArrowLeft);
  const KeyEvent cz = letra("z", true);
  const KeyEvent csz = con_shift(letra("Z", true));
  const std::string lleno = "v:3,v2:v * 2";
  const std::string largo(70000, 'x');
  struct Caso {
    std::vector<KeyEvent> teclas;
    std::string texto;
    std::string estado;  // "-": none
    std::string nodos;
    std::string portapapeles = "a\r\nb\tc\nd";  // before and after
    std::string antes = "a\r\nb\tc\nd";
  };
  const Caso casos[] = {
      // Delete edits the text it is in, and cuts only from an empty line.
      {y_luego(escrito("v2 = v * 2"), {home, del}), "2 = v * 2", "-", lleno},
      {{del}, "", "cortado", ""},
      {y_luego(escrito("ab"), {home, del, del}), "", "-", lleno},
      {y_luego(escrito("ab"), {home, del, del, del}), "", "cortado", ""},
      // "y" always types; Ctrl+D is the didactic mode.
      {escrito("y1 = x + 1"), "y1 = x + 1", "-", lleno},
      {escrito("Y"), "Y", "-", lleno},
      {{letra("d", true)}, "", "modo didáctico: los enteros se ven como yupanas", lleno},
      {y_luego(escrito("ab"), {letra("d", true)}), "ab",
       "modo didáctico: los enteros se ven como yupanas", lleno},
      // The clipboard: a paste on one line, copy and cut of the selection.
      {{letra("v", true)}, "a b c d", "-", lleno},
      {y_luego(escrito("k"), {letra("v", true)}), "ka b c d", "-", lleno},
      {y_luego(escrito("5 kg"), {letra("a", true), letra("x", true)}), "", "-", lleno, "5 kg"},
      {y_luego(escrito("5 kg"), {letra("a", true), letra("c", true)}), "5 kg", "-", lleno, "5 kg"},
      {{letra("v", true)}, "", "no se pegó: el texto pasa de 64 KiB", lleno, largo, largo},
      {{letra("v", true)}, "ñ  ü", "-", lleno, "ñ\r\rü", "ñ\r\rü"},
      // The text's undo while the line holds text, and its redo after.
      {y_luego(escrito("abc"), {cz}), "", "-", lleno},
      {y_luego(escrito("abc"), {cz, csz}), "abc", "-", lleno},
      {y_luego(escrito("abc"), {cz, letra("y", true)}), "abc", "-", lleno},
      {y_luego(escrito("abc"), {letra("a", true), letra("x", true), cz}), "abc", "-", lleno, "abc"},
      // An emptied line takes its own text back first, since it changed
      // after the canvas did; a change of the canvas since then goes first.
      {y_luego(y_luego({del}, escrito("ab")), {letra("a", true), letra("x", true), cz}), "ab",
       "cortado", "", "ab"},
      {y_luego(y_luego({del}, escrito("ab")), {letra("a", true), letra("x", true), cz, cz, cz}), "",
       "deshecho: cortar «v»", lleno, "ab"},
      {y_luego(escrito("ab"), {letra("a", true), letra("x", true), del, cz}), "",
       "deshecho: cortar «v»", lleno, "ab"},
      // Other Ctrl keys do nothing to the text.
      {y_luego(escrito("ab"), {letra("/", true), letra("j", true)}), "ab", "-", lleno},
      // Ctrl+K is the right click on the selected node's title bar; then, on
      // an empty line, the arrows move the knob one step (here a hundredth of
      // 0 to 6), and they move the caret while the line holds text.
      {{letra("k", true)}, "", "perilla: arrastrala", lleno},
      {{letra("k", true), letra("k", true)}, "", "de vuelta a constante", lleno},
      {{letra("k", true), derecha, derecha, izquierda, derecha},
       "",
       "perilla: arrastrala",
       "v:3.12,v2:v * 2"},
      {y_luego(escrito("ab"), {letra("k", true), izquierda, del}), "a", "perilla: arrastrala",
       lleno},
      {{derecha}, "", "-", lleno},
      // Ctrl+Z on an empty line: the canvas's undo.
      {{cz}, "", "nada que deshacer", lleno},
      {{csz}, "", "nada que rehacer", lleno},
      {y_luego(escrito("abc"), {cz, cz}), "", "nada que deshacer", lleno},
      {{del, cz}, "", "deshecho: cortar «v»", lleno},
      {{del, cz, csz}, "", "rehecho: cortar «v»", ""},
      {{del, cz, letra("y", true)}, "", "rehecho: cortar «v»", ""},
      {y_luego(escrito("7"), {enter}), "", "reescrito «v» · antes: 3", "v:7,v2:v * 2"},
      {y_luego(escrito("7"), {enter, cz}), "", "deshecho: reescribir «v»", lleno},
      {y_luego(escrito("w = 1"), {enter, cz}), "", "deshecho: escribir «w»", lleno},
      {y_luego(escrito("w = 1"), {enter, cz, csz}), "", "rehecho: escribir «w»", lleno + ",w:1"},
  };
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo(leer("v = 3\nv2 = v * 2\n"), std::nullopt);
    m.seleccion = m.por_nombre("v");
    auto pp = std::make_shared<mirvane::clipboard::MemClipboard>();
    pp->set(c.antes);
    m.portapapeles = pp;
    std::string pasos;
    for (const auto& k : c.teclas) {
      const auto mensaje = m.on_key(k);
      pasos += como_texto(mensaje) + " ";
      if (mensaje) m.aplicar(*mensaje);
    }
    const std::string donde = "keys: " + pasos;
    EXPECT_EQ(m.entrada.text(), c.texto) << donde;
    EXPECT_EQ(m.mensaje.value_or("-"), c.estado) << donde;
    EXPECT_EQ(nodos_de(m), c.nodos) << donde;
    EXPECT_EQ(pp->get().value_or("-"), c.portapapeles) << donde;
  }
}

// Tab walks the nodes in id order and around (Shift+Tab backwards); with no
// node it is the input's.
TEST(Mensajes, TabRecorreLosNodos) {
  Modelo m = Modelo::nuevo(leer("a = 1\nb = 2\nc = 3\n"), std::nullopt);
  std::vector<std::uint64_t> ids;
  for (const auto& [id, n] : m.doc.nodos) ids.push_back(id);
  ASSERT_EQ(ids.size(), 3u);
  KeyEvent tab = tecla(NamedKey::Tab, std::nullopt, false);
  KeyEvent atras = tab;
  atras.modifiers.shift = true;
  struct Caso {
    std::optional<std::size_t> sel;
    bool shift;
    std::size_t sale;
  };
  const Caso casos[] = {{std::nullopt, false, 0}, {0, false, 1}, {2, false, 0},
                        {std::nullopt, true, 2},  {0, true, 2},  {2, true, 1}};
  for (const Caso& c : casos) {
    m.seleccion = c.sel ? std::optional(ids[*c.sel]) : std::nullopt;
    const auto r = m.on_key(c.shift ? atras : tab);
    ASSERT_TRUE(r && std::holds_alternative<msg::Seleccionar>(*r));
    EXPECT_EQ(std::get<msg::Seleccionar>(*r).id, ids[c.sale])
        << "desde " << (c.sel ? std::to_string(*c.sel) : "nada") << " shift=" << c.shift;
  }
  // A selection that is gone starts over.
  m.seleccion = 999;
  EXPECT_EQ(std::get<msg::Seleccionar>(*m.on_key(tab)).id, ids[0]);
  const Modelo vacio = Modelo::nuevo({}, std::nullopt);
  EXPECT_EQ(como_texto(vacio.on_key(tab)), "Campo(Tab)");
}

// The keyboard is where a screen reader must look: a key the line takes
// puts it on the line, choosing a node (Tab, Enter's new node) takes it
// there; a modifier pressed alone leaves it; a client can move it back.
TEST(Mensajes, ElFocoSigueALasTeclas) {
  Modelo m = Modelo::nuevo(leer("a = 1\nb = 2\n"), std::nullopt);
  EXPECT_FALSE(m.foco_en_linea);
  m.aplicar(*m.on_key(letra("c")));
  EXPECT_TRUE(m.foco_en_linea);
  m.aplicar(*m.on_key(tecla(NamedKey::Tab, std::nullopt, false)));
  EXPECT_FALSE(m.foco_en_linea);
  m.aplicar(*m.on_key(tecla(NamedKey::Control, std::nullopt, true)));
  EXPECT_FALSE(m.foco_en_linea);
  m.aplicar(msg::FocoLinea{});
  EXPECT_TRUE(m.foco_en_linea);
  m.aplicar(*m.on_key(letra(" ")));
  m.aplicar(*m.on_key(letra("=")));
  m.aplicar(*m.on_key(letra("3")));
  m.aplicar(msg::Enviar{});
  EXPECT_EQ(m.etiqueta_de(*m.seleccion), "c");
  EXPECT_FALSE(m.foco_en_linea);
}

// What must be heard whatever has the focus, once per command: the error
// of the node just written, a refused line; nothing for a line that works
// or an empty one.
TEST(Mensajes, AnunciosDeUnaOrden) {
  Modelo m = Modelo::nuevo(leer("a = 1\n"), std::nullopt);
  const auto enviar = [&](const std::string& linea) {
    m.entrada.editor.set_text(linea);
    m.aplicar(msg::Enviar{});
    return m.anuncio;
  };
  EXPECT_EQ(enviar("b = 2").serie, 0u);
  const Anuncio error = enviar("c = 1 m + 1 s");
  EXPECT_EQ(error.serie, 1u);
  EXPECT_TRUE(error.texto.starts_with("c: ")) << error.texto;
  const Anuncio rechazo = enviar("a = a + 1");  // a loop: refused, the line stays
  EXPECT_EQ(rechazo.serie, 2u);
  EXPECT_EQ(rechazo.texto, m.mensaje.value_or(""));
  EXPECT_NE(rechazo.texto.find("no se aplicó"), std::string::npos) << rechazo.texto;
  EXPECT_EQ(enviar("a = a + 1").serie, 3u);  // refused again: heard again
  m.entrada.clear();
  m.aplicar(msg::Enviar{});
  EXPECT_EQ(m.anuncio.serie, 3u);
}

// Every status line that follows a command is heard, once, even when it
// repeats the last one; a step tells the selected node's new value with it.
// What a gesture or a keystroke in the line leaves standing is not heard
// again.
TEST(Mensajes, CadaOrdenSeOyeUnaVez) {
  struct Caso {
    std::vector<Msg> ordenes;
    std::string oido;  // the last announcement; "-": none
    std::uint64_t cuantos = 1;
  };
  const Caso casos[] = {
      {{msg::Avanzar{}}, "paso 1 · saldo: 1050 EUR"},
      {{msg::Avanzar{}, msg::Avanzar{}}, "paso 2 · saldo: 1102.5 EUR", 2},
      {{msg::Borrar{}}, "cortado"},
      {{msg::Borrar{}, msg::Deshacer{}}, "deshecho: cortar «saldo»", 2},
      {{msg::Borrar{}, msg::Deshacer{}, msg::Rehacer{}}, "rehecho: cortar «saldo»", 3},
      {{msg::Deshacer{}}, "nada que deshacer"},
      {{msg::Deshacer{}, msg::Deshacer{}}, "nada que deshacer", 2},
      {{msg::ModoDidactico{}}, "modo didáctico: los enteros se ven como yupanas"},
      {{msg::Entrar{0}}, "eso no es un subgrafo"},
      {{msg::Perilla{0}}, "perilla: arrastrala"},
      {{msg::Perilla{0}, msg::Perilla{0}}, "de vuelta a constante", 2},
      {{msg::Perilla{0}, msg::ArrastrarPerilla{0, 1, true}}, "perilla: arrastrala"},
      {{msg::Desplazar{5, 5}, msg::Zoom{1}}, "-", 0},
  };
  for (const auto& c : casos) {
    Modelo m = Modelo::nuevo(
        leer("k = 7\nnuevo = saldo * 1.05\nsaldo = retardo(1000 EUR) <- nuevo\n"), std::nullopt);
    m.seleccion = m.por_nombre("saldo");
    std::string cuales;
    for (const Msg& o : c.ordenes) {
      cuales += como_texto(o) + " ";
      m.aplicar(o);
    }
    EXPECT_EQ(m.anuncio.serie, c.cuantos) << cuales;
    EXPECT_EQ(m.anuncio.serie ? m.anuncio.texto : "-", c.oido) << cuales;
  }
}

// A rewrite is heard with the node's new value and how many others it
// changed.
TEST(Mensajes, UnaReescrituraDiceCuantoCambio) {
  Modelo m = Modelo::nuevo(leer("v = 3\nv2 = v * 2\nv3 = v2 + 1\nw = 5\n"), std::nullopt);
  const auto reescribir = [&](const char* nombre, const char* linea) {
    m.seleccion = m.por_nombre(nombre);
    m.entrada.editor.set_text(linea);
    m.aplicar(msg::Enviar{});
    return m.anuncio.texto;
  };
  EXPECT_EQ(reescribir("v", "7"), "reescrito «v» · antes: 3 · ahora: 7 · cambiaron otros 2 nodos");
  EXPECT_EQ(reescribir("w", "6"), "reescrito «w» · antes: 5 · ahora: 6 · no cambió ningún otro");
  EXPECT_EQ(reescribir("v2", "v * 1 + v"),
            "reescrito «v2» · antes: v * 2 · ahora: 14 · no cambió ningún otro");
  EXPECT_EQ(reescribir("v2", "v"),
            "reescrito «v2» · antes: v * 1 + v · ahora: 7 · cambió otro nodo");
  // A line that names the node is heard the same, though its status line
  // stays empty; one that makes a new node rewrote nothing.
  EXPECT_EQ(reescribir("w", "v = 1"),
            "reescrito «v» · antes: 7 · ahora: 1 · cambiaron otros 2 nodos");
  EXPECT_EQ(m.mensaje, std::nullopt);
  const auto serie = m.anuncio.serie;
  reescribir("w", "z = 2");
  EXPECT_EQ(m.anuncio.serie, serie);
}

// Entering a subgraph tells where the user now is; leaving it, that they
// are back.
TEST(Mensajes, EntrarDiceDonde) {
  Modelo m = Modelo::nuevo(leer("x = 3\ns = subgrafo\n  y = x * 2\nfin\n"), std::nullopt);
  m.aplicar(msg::Entrar{*m.por_nombre("s")});
  EXPECT_EQ(m.mensaje, "adentro");
  EXPECT_EQ(m.anuncio.texto, "adentro de «s»");
  m.aplicar(msg::Volver{});
  EXPECT_EQ(m.anuncio.texto, "de vuelta");
  EXPECT_EQ(m.anuncio.serie, 2u);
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
  EXPECT_EQ(como_texto(m.on_key(tecla(Key::Character{"Y"}, "Y", false))), "Campo(Y)");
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
  auto falso = std::make_shared<mirvane::clipboard::MemClipboard>();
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

namespace sorvek::app_mirvane::modelo {
namespace {

// The window's own sequence of the end-to-end test, key by key.
TEST(Mensajes, LaSecuenciaDeLaVentana) {
  Modelo m = Modelo::nuevo(leer("unidad legua = 5 km\n"
                                "contador = retardo(0) <- siguiente\n"
                                "siguiente = contador + 1\n"
                                "lado = 4\n"
                                "doble = subgrafo\n"
                                "  interno = lado * 2\n"
                                "fin\n"),
                           std::nullopt);
  m.seleccion = m.por_nombre("doble");
  const auto pulsar = [&](const std::vector<KeyEvent>& ks) {
    for (const auto& k : ks)
      if (auto x = m.on_key(k)) m.aplicar(*x);
  };
  const KeyEvent enter = nombrada(NamedKey::Enter);
  KeyEvent ctrl_enter = enter;
  ctrl_enter.modifiers.ctrl = true;
  pulsar({tecla(NamedKey::Space, " ", false), tecla(NamedKey::Space, " ", false), ctrl_enter});
  pulsar(y_luego(escrito("interno = lado * 3"), {enter}));
  pulsar({nombrada(NamedKey::Escape)});
  pulsar(y_luego(escrito("masa = 70 kg"), {enter}));
  pulsar(y_luego(escrito("peso = masa * 9.8 m/s^2"), {enter}));
  EXPECT_EQ(m.doc.nodos.size(), 6u);
  pulsar(y_luego(escrito("yw = peso * 2"),
                 {nombrada(NamedKey::Home), nombrada(NamedKey::Delete), enter}));
  EXPECT_EQ(m.doc.nodos.size(), 7u) << m.mensaje.value_or("-");
  EXPECT_TRUE(m.por_nombre("w"));
  pulsar({letra("z", true)});
  EXPECT_EQ(m.doc.nodos.size(), 6u) << m.mensaje.value_or("-");
}

}  // namespace
}  // namespace sorvek::app_mirvane::modelo
