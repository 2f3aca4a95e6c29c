#include "sorvek/app_mirvane/modelo.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/guardar_p.hpp"
#include "sorvek/app_mirvane/linea.hpp"
#include "sorvek/app_mirvane/medidas_p.hpp"
#include "sorvek/app_mirvane/recuperar.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {

using core::doc::Cuerpo;
using core::doc::DocSorvek;

namespace {

// A delay's one input pin.
constexpr std::string_view kEntradaRetardo = "entrada";

// A name for the line's scratch node that neither the typed text nor a unit
// symbol uses, so the line never reads as a cable into itself.
std::string nombre_provisional(const DocSorvek& doc, std::string_view texto) {
  auto libre = [&](const std::string& n) {
    if (core::doc::menciona(texto, n)) return false;
    for (const auto& u : doc.unidades) {
      if (u.simbolo == n) return false;
    }
    return true;
  };
  std::string n = "tmp";
  for (std::uint64_t k = 1; !libre(n); ++k) n = "tmp_" + std::to_string(k);
  return n;
}

// A new node goes right of the right-most one, so after a few lines it would
// stand out of sight. The view then follows it: the pan moves just enough to
// bring its box, with a margin, into the canvas area the window is taken to
// have (1200 by 800 less the command row and status line, as zooming takes
// it), and never when the node is already in sight.
std::pair<float, float> pan_que_lo_muestra(std::pair<float, float> pan, float zoom, float x,
                                           float y) {
  constexpr float ancho = 1200.0f, alto = 800.0f - 34.0f - 22.0f, margen = 60.0f;
  if (!std::isfinite(zoom) || zoom <= 0.0f) return pan;
  // A one-row box of the canvas's metrics.
  const auto me = app_mirvane::vista::detail::medidas();
  const float w = me.node_width * zoom, h = me.node_height(0, 1) * zoom;
  const auto eje = [margen](float p, float desde, float largo, float hay) {
    const float a = p + desde;
    const float m = std::min(margen, std::max(hay - largo, 0.0f));
    if (a < 0.0f) return p - a + m;
    if (a + largo > hay) return p - (a + largo - hay) - m;
    return p;
  };
  const std::pair<float, float> nuevo{eje(pan.first, x * zoom, w, ancho),
                                      eje(pan.second, y * zoom, h, alto)};
  if (!std::isfinite(nuevo.first) || !std::isfinite(nuevo.second)) return pan;
  return nuevo;
}

// Where a new node goes: right of the right-most node, at its height. The
// record of a line kept along knows that node without a walk.
std::pair<float, float> lugar_nuevo(const DocSorvek& doc, Seguimiento* seguido) {
  const core::doc::Nodo* mas = nullptr;
  if (seguido != nullptr) {
    if (!seguido->derecha()) seguido->derecha_de(doc);
    if (const auto id = seguido->derecha()) {
      if (const auto it = doc.nodos.find(*id); it != doc.nodos.end()) mas = &it->second;
    }
  }
  if (mas == nullptr) mas = mas_a_la_derecha(doc);
  if (mas == nullptr) return {60.0f, 60.0f};
  const float x = mas->x + app_mirvane::vista::detail::medidas().node_width + 60.0f;
  return {x, mas->y};
}

// After `simbolo` is defined anew, the values the document holds that are
// shown in a unit naming it are shown in the new definition, or in base
// units when that no longer measures the same: so they read now as the
// saved file will read them back.
void presentar_de_nuevo(DocSorvek& d, std::string_view simbolo) {
  const expr::Catalogo cat = d.catalogo();
  const auto rehacer = [&](expr::Valor& v) {
    if (!v.presentacion || !core::doc::menciona(v.presentacion->texto, simbolo)) return;
    auto u = expr::unidad::parsear_con(v.presentacion->texto, cat);
    if (u && u->dimension == v.dimension) {
      if (auto nuevo = v.presentar_en(*u)) {
        v = std::move(*nuevo);
        return;
      }
    }
    v.presentacion = std::nullopt;
  };
  for (auto& [id, n] : d.nodos) {
    if (auto* c = n.cuerpo.como<core::doc::cuerpo::Constante>()) {
      rehacer(c->valor);
    } else if (auto* k = n.cuerpo.como<core::doc::cuerpo::Deslizador>()) {
      for (expr::Valor* v : {&k->min, &k->max, &k->paso, &k->valor}) rehacer(*v);
    } else if (auto* r = n.cuerpo.como<core::doc::cuerpo::Retardo>()) {
      rehacer(r->inicial);
    }
  }
}

}  // namespace

Modelo Modelo::nuevo(DocSorvek doc, std::optional<std::filesystem::path> archivo) {
  Modelo m;
  m.doc = std::move(doc);
  m.archivo = std::move(archivo);
  if (m.archivo) m.enlace = detail::enlace_de(*m.archivo);
  m.evaluador.evaluar_todo(m.estado, m.doc);
  m.evaluaciones = m.doc.nodos.size();
  m.guardado = recuperar::huella(m);
  return m;
}

void Modelo::reevaluar_todo() {
  if (escalones.empty()) {
    evaluador.evaluar_todo(estado, doc);
  } else {
    evaluador.olvidar();
    core::eval::Ligaduras pares;
    for (auto& p : pines_vivos()) pares.emplace_back(std::move(p.nombre), std::move(p.valor));
    estado = core::eval::evaluar_subgrafo_con(doc, pares);
  }
  evaluaciones += doc.nodos.size();
  ++generacion;
  cambiados.reset();
}

void Modelo::reevaluar(core::eval::Cambios c) {
  if (!escalones.empty()) {
    reevaluar_todo();
    return;
  }
  (void)evaluador.evaluar(estado, doc, c);
  cambiados = evaluador.cambiados();
  evaluaciones += doc.nodos.size();
  ++generacion;
}

std::vector<PinResuelto> Modelo::pines_vivos() const {
  const std::vector<std::string> nombres = doc.pines_subgrafo();
  const std::set<std::string_view> abiertos(nombres.begin(), nombres.end());
  std::vector<PinResuelto> vivos;
  for (const auto& p : pines) {
    if (abiertos.count(p.nombre) != 0) vivos.push_back(p);
  }
  return vivos;
}

std::optional<std::string> Modelo::por_que_no_se_abriria() const {
  if (escalones.empty()) return std::nullopt;
  if (auto salida = doc.salida_de(); !salida) return salida.error().texto();
  // Folded outwards level by level, the subgraph's pins are fed by name as
  // reading feeds them: a pin whose namesake outside is computed from the
  // subgraph would close a loop.
  DocSorvek hecho = doc;
  for (auto it = escalones.rbegin(); it != escalones.rend(); ++it) {
    const Escalon& e = *it;
    DocSorvek afuera = e.doc;
    if (auto nodo = afuera.nodo_mut(e.nodo)) {
      nodo->get().cuerpo = core::doc::cuerpo::Subgrafo{core::doc::CajaDoc(std::move(hecho))};
    }
    afuera.podar_cables();
    if (const auto fallos = afuera.cablear_por_nombre(); !fallos.empty()) {
      const auto& [nodo, pin, error] = fallos.front();
      return fmt::format("afuera, {}: {}", pin, error.texto());
    }
    hecho = std::move(afuera);
  }
  return std::nullopt;
}

std::optional<std::string> Modelo::por_que_no_cabria() const {
  namespace g = store::guion;
  // Every node is a line of the file that defines it, and each open level
  // is held by one node of the level around: past the definitions so
  // counted, no count says otherwise, and none need walk the document.
  std::size_t nodos = doc.nodos.size();
  for (const Escalon& e : escalones) nodos += e.doc.nodos.size() - 1;
  if (nodos > g::kDefinicionesMaximas) return g::texto_de(g::falla::DemasiadasDefiniciones{});
  // Level by level, each open one counted where the level around it holds
  // its block, whose units are written there and not again around it: never
  // less than what reading the saved file counts. A unit typed in the open
  // level is written there alone, though the levels around define it too.
  g::Cuenta c = g::contar(doc, escalones.size());
  for (std::size_t i = 0; i < escalones.size(); ++i) {
    const DocSorvek& dentro = i + 1 < escalones.size() ? escalones[i + 1].doc : doc;
    const g::Cuenta n = g::contar(escalones[i].doc, i, escalones[i].nodo, &dentro.unidades);
    c.definiciones += n.definiciones;
    c.expresiones += n.expresiones;
  }
  if (!c.pasada()) return std::nullopt;
  // Past a limit so counted: counted again in the text a save writes (unused
  // units left out, comments cut), dearer but exact.
  if (const auto f = g::contar(detail::texto_a_guardar(*this)).pasada()) return g::texto_de(*f);
  return std::nullopt;
}

void Modelo::seguir_si_hace_falta() {
  if (escalones.empty() && !(seguido && seguido->generacion == generacion))
    seguido = seguir(doc, generacion);
}

void Modelo::seguir_tras(std::optional<Seguimiento> s, const core::eval::Cambios::Cables& movidos,
                         bool contada) {
  seguido.reset();
  if (!s || !escalones.empty() || !s->sin_pines_libres(doc, movidos.quitados, movidos.puestos))
    return;
  if (!contada) s->cuenta = store::guion::contar(doc);
  s->generacion = generacion;
  seguido = std::move(s);
}

std::optional<std::string> Modelo::no_cabria_ahora() const {
  if (escalones.empty() && seguido && seguido->generacion == generacion &&
      !seguido->cuenta.pasada())
    return std::nullopt;
  return por_que_no_cabria();
}

std::optional<std::uint64_t> Modelo::por_nombre(std::string_view nombre) const {
  if (seguido && seguido->generacion == generacion) return seguido->indice.primero(nombre);
  for (const auto& [id, n] : doc.nodos) {
    if (n.nombre && *n.nombre == nombre) return id;
  }
  return std::nullopt;
}

std::optional<Cuerpo> Modelo::leer_cuerpo(std::string_view texto, std::string_view propio,
                                          std::string* fuente) {
  const std::string linea = linea::una_linea(texto);
  // Read as the line of a script after the document's unit lines, whose
  // catalogue the document already holds.
  std::string guion = fmt::format("{} = {}\n", nombre_provisional(doc, linea), linea);
  auto leido = store::guion::parsear_tras(guion, doc);
  if (!leido && fuente != nullptr) {
    // A delay's source lives in the document, not in the line: it stands in
    // as a constant after the line (so line numbers in errors stay), and
    // any other fault of the line still shows the reader's first error.
    const auto* sin = std::get_if<store::guion::falla::RetardoSinFuente>(&leido.error().falla);
    if (sin != nullptr && !sin->fuente.empty() &&
        (sin->fuente == propio || por_nombre(sin->fuente))) {
      if (!escalones.empty()) {
        // A subgraph holds no delay: its script could not be read back.
        mensaje = core::doc::ErrorDoc{core::doc::error_doc::SubgrafoConRetardo{}}.texto();
        return std::nullopt;
      }
      if (auto con =
              store::guion::parsear_tras(guion + fmt::format("{} = 0\n", sin->fuente), doc)) {
        *fuente = sin->fuente;
        leido = std::move(con);
      }
    }
  }
  if (!leido) {
    mensaje = leido.error().texto();
    return std::nullopt;
  }
  if (leido->nodos.empty()) return std::nullopt;
  return std::move(leido->nodos.begin()->second.cuerpo);
}

void Modelo::enviar() {
  const linea::Clase clase = linea::clasificar(entrada.text());
  if (std::holds_alternative<linea::clase::Vacia>(clase)) return;
  reescritura.reset();

  if (const auto* u = std::get_if<linea::clase::Unidad>(&clase)) {
    // Units change what every text's pins are.
    seguido.reset();
    Paso antes = paso_actual(fmt::format("declarar unidad «{}»", u->simbolo));
    std::vector<DocSorvek> afuera_antes;
    bool registrado = false;
    try {
      auto hecho = doc.definir_unidad(u->simbolo, u->expresion);
      // A unit the file could not hold once saved is taken back, the line
      // kept to be changed. The levels around define it too, and so the file
      // writes it once, in the open level; but a definition of another
      // expression that they hold would be counted as it stands: then they
      // take the new one first, and are given back theirs with the line.
      std::optional<std::string> no_cabe;
      std::vector<char> afuera_hecho;
      if (hecho) {
        const auto otra = [&](const DocSorvek& d) {
          const auto nueva = std::find_if(doc.unidades.begin(), doc.unidades.end(),
                                          [&](const auto& x) { return x.simbolo == u->simbolo; });
          return std::any_of(d.unidades.begin(), d.unidades.end(), [&](const auto& x) {
            return x.simbolo == u->simbolo &&
                   (nueva == doc.unidades.end() || x.expresion != nueva->expresion);
          });
        };
        if (std::any_of(escalones.begin(), escalones.end(),
                        [&](const Escalon& e) { return otra(e.doc); })) {
          for (Escalon& e : escalones) {
            afuera_antes.push_back(e.doc);
            afuera_hecho.push_back(e.doc.definir_unidad(u->simbolo, u->expresion) ? 1 : 0);
          }
        }
        no_cabe = por_que_no_cabria();
      }
      if (no_cabe) {
        doc = std::move(antes.doc);
        for (std::size_t i = 0; i < afuera_antes.size(); ++i)
          escalones[i].doc = std::move(afuera_antes[i]);
        mensaje = fmt::format("{} · la línea no se aplicó", *no_cabe);
      } else if (hecho) {
        registrar(std::move(antes));
        registrado = true;
        // A file defines a subgraph's units in every document around it too:
        // so do the open levels, which then show what reopening would.
        for (std::size_t i = 0; i < escalones.size(); ++i) {
          Escalon& e = escalones[i];
          const bool definida =
              i < afuera_hecho.size()
                  ? afuera_hecho[i] != 0
                  : static_cast<bool>(e.doc.definir_unidad(u->simbolo, u->expresion));
          if (definida) presentar_de_nuevo(e.doc, u->simbolo);
        }
        presentar_de_nuevo(doc, u->simbolo);
        entrada.clear();
        reevaluar_todo();
        mensaje = fmt::format("unidad {} declarada", u->simbolo);
      } else {
        mensaje = hecho.error().texto();
      }
    } catch (const std::bad_alloc&) {
      // Memory that runs out before the step is kept leaves the document as
      // it was; after, the step kept is the way back (`sin_memoria`).
      if (!registrado) {
        doc = std::move(antes.doc);
        for (std::size_t i = 0; i < afuera_antes.size(); ++i)
          escalones[i].doc = std::move(afuera_antes[i]);
      }
      throw;
    }
    diag::volcar(*this);
    return;
  }

  // At the root a line costs what it writes once the record of names and
  // count is there: built now when it is not (after opening, after a unit),
  // and kept whether the line is taken or refused.
  if (escalones.empty()) seguir_si_hace_falta();
  const auto* nombrada = std::get_if<linea::clase::Nombrada>(&clase);
  const std::string& texto =
      nombrada != nullptr ? nombrada->expresion : std::get<linea::clase::Anonima>(clase).texto;
  const std::optional<std::uint64_t> destino =
      nombrada != nullptr ? por_nombre(nombrada->nombre) : seleccion;
  // Where a new node goes; a rewritten one keeps its place.
  const bool seguido_al_dia = seguido && seguido->generacion == generacion;
  const std::pair<float, float> lugar =
      destino ? std::pair{0.0f, 0.0f} : lugar_nuevo(doc, seguido_al_dia ? &*seguido : nullptr);

  std::string fuente;
  std::optional<Cuerpo> cuerpo =
      leer_cuerpo(texto, nombrada != nullptr ? nombrada->nombre : std::string_view{}, &fuente);
  if (!cuerpo) return;
  // A line that is only a comment reads as no body at all: taken, it would
  // empty the node, and a saved empty body with a provenance reads back as
  // another expression.
  if (const auto* x = cuerpo->como<core::doc::cuerpo::Expresion>(); x && x->texto().empty()) {
    mensaje = "la línea no tiene nada que calcular: el nodo queda como estaba";
    return;
  }
  if (escalones.empty() && fuente.empty() && seguido && seguido->generacion == generacion) {
    enviar_nodo(std::move(*cuerpo), destino, nombrada != nullptr ? &nombrada->nombre : nullptr,
                lugar);
    return;
  }
  // The whole path writes the document before it asks names of it: the
  // record would answer for the document before the line.
  seguido.reset();

  // What the edit replaces, put back when it is refused below (the cables
  // shared: copied only when the line rewires).
  core::doc::ListaAristas cables_antes = doc.aristas;
  std::optional<Cuerpo> cuerpo_antes;
  const std::pair<float, float> pan_antes = pan;

  std::uint64_t id = 0;
  Paso antes = paso_actual({});
  bool registrado = false;
  // An unnamed line rewrites the selected node: the status line says which
  // and what it held, since nothing in the line named it.
  std::optional<std::string> reescrito;
  // The same for a screen reader, whether or not the line named the node.
  std::optional<std::string> reescritura_pendiente;
  std::optional<std::string> fallo_retardo;
  try {
    if (destino) {
      auto nodo = doc.nodo_mut(*destino);
      if (!nodo) return;
      const std::string etiqueta = nodo->get().etiqueta();
      antes.que = fmt::format("reescribir «{}»", etiqueta);
      core::doc::Nodo sin_nombre = nodo->get();
      sin_nombre.nombre.reset();
      std::string dicho =
          fmt::format("reescrito «{}» · antes: {}", etiqueta, sin_nombre.etiqueta());
      if (nombrada == nullptr) reescrito = dicho;
      reescritura_pendiente = std::move(dicho);
      cuerpo_antes = std::move(nodo->get().cuerpo);
      nodo->get().cuerpo = std::move(*cuerpo);
      doc.podar_cables();
      id = *destino;
    } else {
      id = doc.agregar_en(std::move(*cuerpo), lugar.first, lugar.second);
      pan = pan_que_lo_muestra(pan, zoom, lugar.first, lugar.second);
      // A name the document refuses leaves the node unnamed, without a word.
      if (nombrada != nullptr) (void)doc.nombrar(id, nombrada->nombre);
      antes.que = fmt::format("escribir «{}»", etiqueta_de(id));
    }

    // A typed delay takes its input from the node it names, in place of
    // whatever fed the node before.
    if (!fuente.empty()) {
      doc.desconectar(id, kEntradaRetardo);
      if (const auto de = por_nombre(fuente)) {
        if (auto hecho = doc.conectar(*de, id, kEntradaRetardo); !hecho)
          fallo_retardo = fmt::format("{}: {}", kEntradaRetardo, hecho.error().texto());
      }
    }

    const auto fallos = doc.cablear_por_nombre();
    // A cable the names ask for that would close a loop, or a subgraph left
    // with other than one head, is a document no file could hold (reading
    // refuses both): the edit is refused and the line stays to be fixed.
    std::optional<std::string> rechazo;
    if (!fallos.empty()) {
      const auto& [nodo, pin, error] = fallos.front();
      rechazo = fmt::format("{}: {}", pin, error.texto());
    } else {
      rechazo = por_que_no_se_abriria();
    }
    // Nor one past the limits of what opens.
    if (!rechazo) rechazo = por_que_no_cabria();
    if (rechazo) {
      if (cuerpo_antes) {
        if (auto nodo = doc.nodo_mut(id)) nodo->get().cuerpo = std::move(*cuerpo_antes);
      } else {
        doc.nodos.erase(id);
      }
      doc.aristas = std::move(cables_antes);
      pan = pan_antes;
      mensaje = fmt::format("{} · la línea no se aplicó", *rechazo);
      return;
    }
    // The line wrote one node, whatever it rewired: undone, it costs that
    // node and those cables, and keeps the record of names and count along.
    PasoNodo paso;
    paso.id = id;
    if (cuerpo_antes) paso.nodo = antes.doc.nodos.at(id);
    paso.siguiente = antes.doc.siguiente;
    paso.seleccion = antes.seleccion;
    paso.cables = core::doc::cables_entre(antes.doc.aristas, doc.aristas);
    paso.que = std::move(antes.que);
    registrar(std::move(paso));
    registrado = true;
  } catch (const std::bad_alloc&) {
    // As for a unit line: the document as it was until the step is kept.
    if (!registrado) {
      doc = std::move(antes.doc);
      pan = pan_antes;
    }
    throw;
  }
  reescritura = std::move(reescritura_pendiente);
  if (reescrito && fallo_retardo) {
    mensaje = fmt::format("{} · {}", *reescrito, *fallo_retardo);
  } else {
    mensaje = reescrito ? std::move(reescrito) : std::move(fallo_retardo);
  }

  entrada.clear();
  seleccion = id;
  reevaluar(core::eval::Cambios{{id}});
  // Wired by name as the whole document is: the next line may wire only
  // what it writes.
  if (escalones.empty()) seguido = seguir(doc, generacion);
  diag::volcar(*this);
}

void Modelo::enviar_nodo(Cuerpo cuerpo, std::optional<std::uint64_t> destino,
                         const std::string* nombre, std::pair<float, float> lugar) {
  Seguimiento& s = *seguido;
  const store::guion::Cuenta cuenta_antes = s.cuenta;
  const std::pair<float, float> pan_antes = pan;
  PasoNodo paso;
  paso.siguiente = doc.siguiente;
  paso.seleccion = seleccion;
  std::uint64_t id = 0;
  // How far the line went, so that it can be taken back from anywhere.
  bool escrito = false;
  bool registrado = false;
  const auto volver = [&](bool del_todo) {
    paso.cables.deshacer(doc.aristas);
    if (escrito) {
      if (paso.nodo) {
        doc.nodos.at(id) = std::move(*paso.nodo);
      } else {
        doc.nodos.erase(id);
      }
    }
    // A refused line leaves the id it took used, as the whole path does.
    if (del_todo) doc.siguiente = paso.siguiente;
    pan = pan_antes;
  };
  std::optional<std::string> reescrito;
  std::optional<std::string> reescritura_pendiente;
  try {
    bool tenia_pines = false;
    bool exacta = true;
    if (destino) {
      auto nodo = doc.nodo_mut(*destino);
      if (!nodo) return;
      core::doc::Nodo& n = nodo->get();
      const std::string etiqueta = n.etiqueta();
      paso.que = fmt::format("reescribir «{}»", etiqueta);
      core::doc::Nodo sin_nombre = n;
      sin_nombre.nombre.reset();
      std::string dicho =
          fmt::format("reescrito «{}» · antes: {}", etiqueta, sin_nombre.etiqueta());
      if (nombre == nullptr) reescrito = dicho;
      reescritura_pendiente = std::move(dicho);
      std::vector<std::string> espacio;
      tenia_pines = !doc.pines_de(n, espacio).empty();
      paso.nodo = std::move(sin_nombre);
      paso.nodo->nombre = n.nombre;
      exacta = s.quitar(n, doc);
      id = *destino;
      n.cuerpo = std::move(cuerpo);
      escrito = true;
    } else {
      id = doc.agregar_en(std::move(cuerpo), lugar.first, lugar.second);
      escrito = true;
      pan = pan_que_lo_muestra(pan, zoom, lugar.first, lugar.second);
      // A name the document refuses leaves the node unnamed, without a word.
      if (nombre != nullptr) (void)doc.nombrar(id, *nombre);
      paso.que = fmt::format("escribir «{}»", etiqueta_de(id));
    }
    paso.id = id;
    exacta = s.poner(doc.nodos.at(id), doc) && exacta;
    const auto fallos = core::doc::recablear(doc, id, !destino, tenia_pines, s.indice, paso.cables);
    // The index follows the cables the wiring moved, and back on a refusal.
    const auto [fuera, dentro] = paso.cables.movidos(doc.aristas, true);
    s.cablear(fuera, dentro);
    exacta = s.recontar(doc) && exacta;

    // Refused as the whole path refuses: a loop the names ask for, or a
    // document past the limits of what opens (at the root a subgraph's
    // head is never in question).
    std::optional<std::string> rechazo;
    if (!fallos.empty()) {
      const auto& [a, pin, error] = fallos.front();
      rechazo = fmt::format("{}: {}", pin, error.texto());
    }
    if (!rechazo) {
      if (!exacta) s.cuenta = store::guion::contar(doc);
      if (s.cuenta.pasada()) rechazo = por_que_no_cabria();
    }
    if (rechazo) {
      (void)s.quitar(doc.nodos.at(id), doc);
      s.cablear(dentro, fuera);
      volver(false);
      if (destino) (void)s.poner(doc.nodos.at(id), doc);
      (void)s.recontar(doc);
      s.cuenta = cuenta_antes;
      mensaje = fmt::format("{} · la línea no se aplicó", *rechazo);
      return;
    }
    registrar(std::move(paso));
    registrado = true;
  } catch (const std::bad_alloc&) {
    // What is kept of the names may be half written; the document goes back
    // as it was, until the step is kept (then that is the way back).
    seguido.reset();
    if (!registrado) volver(true);
    throw;
  }
  reescritura = std::move(reescritura_pendiente);
  mensaje = std::move(reescrito);
  entrada.clear();
  seleccion = id;
  reevaluar(core::eval::Cambios{.nodos = {id},
                                .cables = historia.nodo_atras()->cables_movidos(doc.aristas)});
  seguido->generacion = generacion;
  diag::volcar(*this);
}

}  // namespace sorvek::app_mirvane::modelo
