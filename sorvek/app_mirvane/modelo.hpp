// The canvas application's whole state, the command line that edits the
// document on screen, and the knobs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/input/key.hpp"
#include "mirvane/view/types.hpp"
#include "mirvane/widgets/nodegraph/wires.hpp"
#include "mirvane/widgets/scroll/visible.hpp"
#include "mirvane/widgets/text_input/state.hpp"
#include "platform/blake3/blake3.hpp"
#include "sorvek/app_mirvane/estudios.hpp"
#include "sorvek/app_mirvane/historia.hpp"
#include "sorvek/app_mirvane/lugares.hpp"
#include "sorvek/app_mirvane/msg.hpp"
#include "sorvek/app_mirvane/seguimiento.hpp"
#include "sorvek/core/doc.hpp"
#include "sorvek/core/eval.hpp"
#include "sorvek/core/evaluador.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::app_mirvane::modelo {

// A value the level outside feeds into a pin of the open subgraph.
struct PinResuelto {
  std::string nombre;
  expr::Valor valor;
  friend bool operator==(const PinResuelto&, const PinResuelto&) = default;
};

// One level of the breadcrumb: the outer document as it stood when the
// subgraph node `nodo` was entered, and its evaluation state, so that leaving
// brings back the outer step count and delay memories.
struct Escalon {
  core::doc::DocSorvek doc;
  std::vector<PinResuelto> pines;
  std::uint64_t nodo = 0;
  std::pair<float, float> pan{0.0f, 0.0f};
  float zoom = 1.0f;
  core::eval::Estado estado;
  Historia historia;                // the outer level's, back when it is
  core::eval::Evaluador evaluador;  // following `doc` and `estado`
};

// How a node's body is drawn.
namespace vista {
struct Numero {
  friend bool operator==(const Numero&, const Numero&) = default;
};
struct Perilla {
  friend bool operator==(const Perilla&, const Perilla&) = default;
};
// The one knob upstream.
struct Curva {
  std::uint64_t perilla = 0;
  friend bool operator==(const Curva&, const Curva&) = default;
};
// The two knobs upstream, ascending.
struct Campo {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  friend bool operator==(const Campo&, const Campo&) = default;
};
struct Error {
  friend bool operator==(const Error&, const Error&) = default;
};
struct Yupana {
  friend bool operator==(const Yupana&, const Yupana&) = default;
};
}  // namespace vista
using Vista = std::variant<vista::Numero, vista::Perilla, vista::Curva, vista::Campo, vista::Error,
                           vista::Yupana>;
// "numero", "perilla", "curva", "campo", "error", "yupana".
std::string_view nombre_vista(const Vista& v) noexcept;

// What the document's file held when this window last read or wrote it, so
// that a save never silently replaces what another window or program wrote
// there since. The bytes' hash decides: a file touched but not changed is
// the same file.
struct EnDisco {
  bool existe = false;
  std::uintmax_t tamano = 0;
  std::int64_t modificado_ns = 0;         // the modification time
  std::array<std::uint8_t, 32> nombre{};  // BLAKE3 of the bytes
  // Which file it was and whose, as the descriptor that read or wrote it saw
  // it: a file put at the name since (another user's in a shared folder) is
  // another file, even with the same bytes.
  std::uint64_t dispositivo = 0;
  std::uint64_t inodo = 0;
  std::uint32_t dueno = 0;
  // Its permission bits: what the document's copies and replaced files may
  // have at most.
  std::uint32_t modo = 0;
  friend bool operator==(const EnDisco&, const EnDisco&) = default;
};

// The document's path when it was a symbolic link as the window read it.
struct Enlace {
  // The file it led to then; none for a link that led nowhere.
  std::optional<std::filesystem::path> lleva_a;
  friend bool operator==(const Enlace&, const Enlace&) = default;
};

// What a screen reader must hear after a command, whatever has the focus:
// a save, a refused line, the error of the node just written. A new
// `serie` is a new announcement; at most one per command.
struct Anuncio {
  std::uint64_t serie = 0;
  std::string texto;
  friend bool operator==(const Anuncio&, const Anuncio&) = default;
};

struct Modelo {
  std::optional<std::uint64_t> seleccion;
  mirvane::widgets::text_input::TextInputState entrada;
  // The dragged knob and its value before the drag plus the offsets so far.
  std::optional<std::pair<std::uint64_t, double>> arrastre;
  core::doc::DocSorvek doc;
  std::vector<Escalon> escalones;  // outermost first; empty at the root
  std::vector<PinResuelto> pines;  // fed into the open subgraph; empty at the root
  std::optional<std::filesystem::path> archivo;
  std::optional<std::string> mensaje;
  core::eval::Estado estado;
  // Follows `doc` and `estado` at the root, so that an edit there evaluates
  // only what it changed; inside a subgraph the level is evaluated whole.
  core::eval::Evaluador evaluador;
  // Counted as whole evaluations count them (the document's nodes, or a
  // knob's schedule), whichever way the evaluation went.
  std::uint64_t evaluaciones = 0;
  std::pair<float, float> pan{0.0f, 0.0f};
  float zoom = 1.0f;
  // What the command input copies to and pastes from. Never null; until the
  // start-up code plugs in the system clipboard, one kept in this process.
  std::shared_ptr<mirvane::clipboard::Clipboard> portapapeles =
      std::make_shared<mirvane::clipboard::MemClipboard>();
  bool didactico = false;
  // The keyboard is on the command line, not on the selected node: typing
  // (or a screen reader) put it there, and choosing a node takes it back.
  bool foco_en_linea = false;
  // A screen reader has read the command line's placeholder once: the
  // keyboard was there and left it. From then on the line carries none, so
  // that each return to it is not heard with the same hint again.
  bool marcador_dicho = false;
  // How many results the last evaluation changed, when it was followed edit
  // after edit (at the root); none after a whole evaluation.
  std::optional<std::size_t> cambiados;
  // What the last line taken rewrote, as a screen reader hears it: the node
  // and what it held. The status line says it only for a line that named no
  // node.
  std::optional<std::string> reescritura;
  Anuncio anuncio;
  // `archivo` exists but could not be read as a document (set at start-up).
  // The canvas on screen holds nothing of it: the first save writes nothing
  // and says so, a second one keeps that file under a fresh name beside it.
  bool archivo_ilegible = false;
  // The file as this window last read or wrote it; none when not known (no
  // path, or a file that could not be read), and then a save replaces it
  // without asking whether it changed.
  std::optional<EnDisco> en_disco;
  // Set by `nuevo` from the path as it is then. A save writes through a link
  // only when one was there and still leads to the same file: a link
  // planted since (another user's, in a shared folder) is refused.
  std::optional<Enlace> enlace;
  // The changed (or unread) file a save refused to replace: the next save
  // while the same file still holds that replaces it, keeping it beside.
  std::optional<EnDisco> cambio_avisado;
  // Grows with every change of `doc` or `estado` made by the operations
  // below (all of them go through `reevaluar_todo`, `reevaluar`,
  // `mover_perilla`, `avanzar` or `aplicar`); code that edits those fields
  // by hand bumps it too. The memoised studies are only as fresh as this
  // number.
  std::uint64_t generacion = 0;
  MemoEstudios estudios;
  // Names and count of the root document for the next typed line, while
  // its generation is this one's (see seguimiento.hpp).
  std::optional<Seguimiento> seguido;
  // The canvas's cables as the last frame routed them over the boxes, so
  // that a frame routes again only those near what moved. Read through the
  // const model by the view, on the UI thread only; what it gives is what
  // routing from scratch gives, so copies of the model may share it.
  std::shared_ptr<mirvane::widgets::nodegraph::WireRoutes> rutas =
      std::make_shared<mirvane::widgets::nodegraph::WireRoutes>();
  // Where the canvas's boxes and cables stand, kept from frame to frame so
  // that a frame looks only at what shows. Read through the const model by
  // the view, on the UI thread only; it answers for the document it was
  // last brought up to date with, so copies of the model may share it.
  std::shared_ptr<lugares::Lugares> plano = std::make_shared<lugares::Lugares>();
  // The canvas's size in pixels as the last frame laid it out, (0, 0)
  // before the first; written by the view, read by `mostrar`.
  mirvane::widgets::scroll::TamanoVisible area_lienzo;
  // The open level's undo history. Entering a subgraph starts an empty one;
  // leaving brings the outer level's back, with the edits made inside as
  // one step of it.
  Historia historia;
  // The digest of the text the document was last loaded as or saved as
  // (see recuperar.hpp), set by `nuevo` and by every save.
  platform::blake3::Digest guardado{};
  // A close was refused for unsaved changes while the document read as
  // this digest: the next close closes, unless the document changed again.
  std::optional<platform::blake3::Digest> cierre_avisado;

  static Modelo nuevo(core::doc::DocSorvek doc, std::optional<std::filesystem::path> archivo);

  // --- Messages ----------------------------------------------------------
  // The key map; never changes the model.
  std::optional<Msg> on_key(const mirvane::input::KeyEvent& k) const;
  // The one update: applies `m` to the model.
  void aplicar(Msg m);
  // After a message: where the keyboard is now, and what must be heard.
  void enfocar(const Msg& m, const std::optional<std::uint64_t>& seleccion_antes);
  void anunciar(const Msg& m, const std::optional<std::string>& mensaje_antes, bool linea_vacia);

  // --- Command line ------------------------------------------------------
  // Runs the command input's text: a unit definition, or a body for a new or
  // an existing node, then wiring by name and re-evaluation.
  void enviar();
  // The part of `enviar` for a line that writes the body `cuerpo` into node
  // `destino`, or into a new node named `nombre` at `lugar`, at the root
  // while `seguido` holds: it wires, counts and keeps for undo only that
  // node. Exactly what the whole path does.
  void enviar_nodo(core::doc::Cuerpo cuerpo, std::optional<std::uint64_t> destino,
                   const std::string* nombre, std::pair<float, float> lugar);
  // The body read from one typed line; on a reader error the status line
  // holds the error and the result is none. With `fuente`, a delay may take
  // its input from a node of the document or from the line's own node
  // (named `propio`), which the one line read alone cannot hold: that name
  // goes to `fuente`, for the caller to cable into the delay.
  std::optional<core::doc::Cuerpo> leer_cuerpo(std::string_view texto, std::string_view propio = {},
                                               std::string* fuente = nullptr);
  void reevaluar_todo();
  void re_evaluar_todo() { reevaluar_todo(); }
  // After an edit of `doc` whose changed bodies (written, or removed nodes)
  // are `c`: the same state as `reevaluar_todo`, reached at the root by
  // evaluating only what the edit touched (new nodes and cables are found).
  void reevaluar(core::eval::Cambios c);
  // The outer values of the pins the open subgraph still has.
  std::vector<PinResuelto> pines_vivos() const;
  // Inside a subgraph, why a file holding the whole document would not open:
  // the subgraph has no single head, or a pin of it would close a loop
  // outside. None at the root, or when it would open.
  std::optional<std::string> por_que_no_se_abriria() const;
  // Pans the canvas, the least it takes, so that node `id`'s box shows whole
  // (its start when it is larger than the canvas); nothing when it shows.
  void mostrar(std::uint64_t id);
  // Why the whole document, open levels folded in, would save as a script
  // past the limits of what opens: the limit's text, none when it fits.
  std::optional<std::string> por_que_no_cabria() const;
  // The first node, ascending, named exactly `nombre`.
  std::optional<std::uint64_t> por_nombre(std::string_view nombre) const;

  // --- Knobs -------------------------------------------------------------
  // A number becomes a knob, a knob becomes a constant again. A number whose
  // double range would overflow (beyond half the largest double) is refused.
  void perilla(std::uint64_t id);
  // (value, minimum, maximum) in the display unit.
  std::optional<std::tuple<double, double, double>> valor_perilla(std::uint64_t id) const;
  // What one key press moves a knob by, in its display unit: its step, or a
  // hundredth of its range when it has none; none for a node that is no
  // knob or a knob without a range.
  std::optional<double> paso_perilla(std::uint64_t id) const;
  // A knob as a screen reader's slider: its range, step and value in the
  // display unit.
  std::optional<mirvane::view::ValueRange> rango_accesible(std::uint64_t id) const;
  // Changes node `n` of the document with `f`, which writes neither its
  // name nor what pins its body has (a place, a knob's value): the record of
  // names and count follows it, and the generation moves on.
  template <class F>
  void escribir_nodo(core::doc::Nodo& n, F&& f) {
    std::optional<Seguimiento> s;
    if (seguido && seguido->generacion == generacion) s = std::move(seguido);
    seguido.reset();
    if (s) {
      const bool sigue = s->en_su_lugar(n, doc, std::forward<F>(f));
      ++generacion;
      if (sigue) {
        s->generacion = generacion;
        seguido = std::move(s);
      }
      return;
    }
    std::forward<F>(f)(n);
    ++generacion;
  }
  // The record of names and count of the root document, built from the
  // whole document when it no longer follows it (once, then kept along).
  void seguir_si_hace_falta();
  // The record `s`, taken along an edit of a few nodes (those nodes already
  // through its `quitar` and `poner`) that moved the cables `movidos`, kept
  // as the record of the document now: counted again when its count could
  // not follow (`contada`), dropped when a pin the edit left free would be
  // fed by name.
  void seguir_tras(std::optional<Seguimiento> s, const core::eval::Cambios::Cables& movidos,
                   bool contada);
  // Why the document on screen would not open once saved, none when it
  // would: from the count kept along while it is within the limits, else
  // counted (`por_que_no_cabria`).
  std::optional<std::string> no_cabria_ahora() const;
  // Writes `cuerpo`, a body without input pins, into node `id`, which has
  // none either, as one step named `que` that keeps that node alone; a body
  // whose line would take the saved file past the limits of what opens is
  // refused, and the status line says so. Whether it was written.
  bool poner_cuerpo(std::uint64_t id, core::doc::Cuerpo cuerpo, std::string que);
  // Sets the knob to `x` clamped into its range and snapped to its step. A
  // knob whose bounds are both not numbers, or an `x` that is not a number,
  // leaves the knob as it is; a step too small to give a finite grid position
  // keeps the clamped value. A value whose line would take the saved file
  // past the limits of what opens is refused, and the status line says so.
  // Whether the knob was set.
  bool mover_perilla(std::uint64_t id, double x);
  // The knobs, ascending, whose change reaches node `id`.
  std::vector<std::uint64_t> perillas_arriba(std::uint64_t id) const;
  // A dimensionless exact whole value of 0 or more.
  std::optional<std::int32_t> entero_yupana(std::uint64_t id) const;
  Vista vista_de(std::uint64_t id) const;

  // --- Studies of the document on screen, memoised per generation ---------
  MemoEstudios::Barrido barrido(std::uint64_t perilla, std::uint64_t objetivo,
                                std::size_t n) const {
    return estudios.barrido(generacion, doc, perilla, objetivo, n);
  }
  MemoEstudios::Campo campo(std::uint64_t kx, std::uint64_t ky, std::uint64_t objetivo,
                            std::size_t nx, std::size_t ny) const {
    return estudios.campo(generacion, doc, kx, ky, objetivo, nx, ny);
  }

  // --- Subgraphs ---------------------------------------------------------
  // Opens subgraph node `id` of the document on screen.
  void entrar(std::uint64_t id);
  // Leaves the innermost open subgraph, folding its edits into the outer
  // document.
  void volver();
  // The labels of the open levels' subgraph nodes, outermost first ("?" for
  // a node that is gone).
  std::vector<std::string> miga() const;

  // --- Undo of canvas changes -------------------------------------------
  // Back to the document as it stood before the last change of the open
  // level (a typed line, a cut, a knob made, unmade or turned, a cable, a
  // move), or forward again; the status line names the change. The
  // evaluation is redone from the restored document, and the step count and
  // the delays' memories stay: time is not undone.
  void deshacer();
  void rehacer();
  // Keeps `antes` in the history (see `Historia::registrar`). An empty
  // command line forgets its text's own history then, so that Ctrl+Z takes
  // back whichever of the two changed last.
  void registrar(Paso&& antes, std::optional<Gesto> gesto = std::nullopt);
  void registrar(PasoNodo&& hecho, std::optional<Gesto> gesto = std::nullopt);
  // Which way an edit that ran out of memory goes back through the history:
  // none; the last step kept taken back (an edit that kept its own step);
  // the step just undone made again, or the one just redone taken back.
  enum class Vuelta : std::uint8_t { Ninguna, Retirar, Rehacer, Deshacer };
  // An edit ran out of memory midway: the document goes back to `antes`, or
  // through the history as `vuelta` says, or to the state before the drag
  // under way, and the status line says so. With none, the edit had changed
  // nothing yet.
  void sin_memoria(std::optional<Paso> antes, Vuelta vuelta = Vuelta::Ninguna) noexcept;
  // The step that takes node `id` back as it stands, named `que`: the node
  // copied, with the id counter and the selection. None for a node that is
  // not there.
  std::optional<PasoNodo> paso_de(std::uint64_t id, std::string que) const;
  // The state on screen, to be kept before a change named `que`.
  Paso paso_actual(std::string que) const { return Paso{doc, seleccion, std::move(que)}; }
  // A node's label as the canvas shows it, "?" for a node that is gone.
  std::string etiqueta_de(std::uint64_t id) const;

  // --- Steps, cutting, saving --------------------------------------------
  void avanzar();
  // Whether the open level holds a delay: from the record of names while it
  // follows the document, else by a walk that stops at the first.
  bool hay_retardos() const;
  void borrar();
  // Writes the whole document, open levels folded in, to `archivo` through
  // a temporary file renamed over it (see guardar_p.hpp); the model keeps
  // its state and only the status line changes.
  void guardar();
  // The document, open levels folded in, would save as another text than the
  // one last loaded or saved. It writes that text to tell: ask on a close,
  // not per frame.
  bool sin_guardar() const;
};

}  // namespace sorvek::app_mirvane::modelo
