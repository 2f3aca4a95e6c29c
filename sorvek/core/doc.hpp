// The canvas document: nodes holding an expression, a constant, a knob, a
// delay or a nested document; cables feeding one node's value into a named
// input pin of another; and the document's own unit definitions. Documents
// are plain values: a copy never sees a change made to the original, nested
// documents included (those, and the cables, are shared until one side
// writes to them).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/result/result.hpp"
#include "sorvek/core/lista_aristas.hpp"
#include "sorvek/core/lista_unidades.hpp"
#include "sorvek/core/mapa.hpp"
#include "sorvek/core/origen.hpp"
#include "sorvek/dataflow/dataflow.hpp"
#include "sorvek/expr/aparte.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::core::detail {
struct UnidadesLeidas;
}  // namespace sorvek::core::detail

namespace sorvek::expr {
class Expr;
}  // namespace sorvek::expr

namespace sorvek::core::doc {

struct DocSorvek;

// Holds a nested document in its own allocation, shared by the copies of
// the box: a copy costs a counter, however large or deep the document, and
// the first write through a box that shares its document takes a copy of
// that one level for itself (its own nested documents stay shared). So
// evaluating, saving or undoing around a subgraph never copies the levels
// below it. Destroying walks the nesting with an explicit stack, so documents
// nested to any depth are safe to hold. Single-threaded, as documents are.
class CajaDoc {
 public:
  CajaDoc();
  explicit CajaDoc(DocSorvek d);
  CajaDoc(const CajaDoc& o) noexcept = default;
  CajaDoc(CajaDoc&& o) noexcept = default;
  CajaDoc& operator=(const CajaDoc& o) noexcept;
  CajaDoc& operator=(CajaDoc&& o) noexcept;
  ~CajaDoc();

  const DocSorvek& operator*() const noexcept { return *p_; }
  const DocSorvek* operator->() const noexcept { return p_.get(); }
  // Writable access: the document becomes this box's own first.
  DocSorvek& operator*() { return *propio(); }
  DocSorvek* operator->() { return propio(); }

  // Whether both boxes hold the very same document (so equal ones).
  bool comparte(const CajaDoc& o) const noexcept { return p_ == o.p_; }

  friend bool operator==(const CajaDoc& a, const CajaDoc& b);

 private:
  friend struct DocSorvek;
  DocSorvek* propio();
  // Gives up the document; when this box held it alone, its nested boxes
  // that held theirs alone go onto `pila` to be let go in turn.
  static void soltar(std::shared_ptr<DocSorvek> p, std::vector<std::shared_ptr<DocSorvek>>& pila);
  std::shared_ptr<DocSorvek> p_;
};

namespace cuerpo {
struct Lectura;
// The text and its reading travel together: a new text is a new body, so a
// kept reading is always one of the text beside it and need not hold a copy.
class Expresion {
 public:
  Expresion() = default;
  explicit Expresion(std::string texto) noexcept : texto_(std::move(texto)) {}

  const std::string& texto() const noexcept { return texto_; }
  // The text as the document last read it, kept by its wiring so that each
  // text is parsed once. Not part of the value: copies share it, comparisons
  // ignore it, and it is used only while the units it was read under still
  // hold (`detail::vigente`).
  const std::shared_ptr<const Lectura>& lectura() const noexcept { return lectura_; }
  // Keeps `l`, which was read from this body's own text.
  void leida(std::shared_ptr<const Lectura> l) noexcept { lectura_ = std::move(l); }
  void olvidar_lectura() noexcept { lectura_.reset(); }

  friend bool operator==(const Expresion& a, const Expresion& b) { return a.texto_ == b.texto_; }

 private:
  std::string texto_;
  std::shared_ptr<const Lectura> lectura_{};
};
struct Constante {
  expr::Valor valor;
  friend bool operator==(const Constante&, const Constante&) = default;
};
struct Deslizador {
  expr::Valor min;
  expr::Valor max;
  expr::Valor paso;
  expr::Valor valor;
  friend bool operator==(const Deslizador&, const Deslizador&) = default;
};
struct Retardo {
  expr::Valor inicial;
  friend bool operator==(const Retardo&, const Retardo&) = default;
};
struct Subgrafo {
  CajaDoc doc;
  friend bool operator==(const Subgrafo&, const Subgrafo&) = default;
};

// The bodies made of values (four of them for a knob) are held apart, so
// that they do not size every node of the document.
template <class T>
using Aparte = expr::Aparte<T>;

// How each body is stored in the variant: the ones made of values apart.
template <class T>
struct Guardado {
  using Tipo = T;
};
template <>
struct Guardado<Constante> {
  using Tipo = Aparte<Constante>;
};
template <>
struct Guardado<Deslizador> {
  using Tipo = Aparte<Deslizador>;
};
template <>
struct Guardado<Retardo> {
  using Tipo = Aparte<Retardo>;
};
template <class T>
using GuardadoT = typename Guardado<T>::Tipo;

}  // namespace cuerpo

// Readings of texts that read alike but for their free names ("a + 1",
// "b + 1") share one kept tree, and a text read again under the same
// definitions is the same reading. A pass that adds or reads many texts
// keeps one of these for all of them and drops it when done: the trees stay
// with the readings. It remembers the last texts and forms read, a few
// thousand of each at most.
class Formas {
 public:
  Formas();
  Formas(const Formas&) = delete;
  Formas& operator=(const Formas&) = delete;
  ~Formas();

 private:
  friend struct cuerpo::Lectura;
  static constexpr std::size_t kCasillas = 4096;  // a power of two
  // The reading under `unidades` that holds a tree of the form of `arbol`,
  // whose free names are `nombres`, or null; `h` is the form's hash.
  std::shared_ptr<const cuerpo::Lectura> buscar(
      std::size_t h, const expr::Expr& arbol, std::span<const std::string> nombres,
      const std::shared_ptr<const std::vector<DefUnidad>>& unidades) const;
  void poner(std::size_t h, std::shared_ptr<const cuerpo::Lectura> l);
  // The reading of `texto` under `unidades` read last, or null.
  std::shared_ptr<const cuerpo::Lectura> releida(
      std::string_view texto, const std::shared_ptr<const std::vector<DefUnidad>>& unidades) const;
  void recordar(std::string_view texto, std::shared_ptr<const cuerpo::Lectura> l);
  std::vector<std::shared_ptr<const cuerpo::Lectura>> casillas_;  // by form
  // By text, with the text each was read from.
  std::vector<std::pair<std::string, std::shared_ptr<const cuerpo::Lectura>>> textos_;
  // Readings put out of a cell, let go a few hundred at a time: each was
  // made thousands of readings before, and letting go of one on its own
  // waits for memory gone cold.
  static constexpr std::size_t kSoltadas = 256;
  void apartar(std::shared_ptr<const cuerpo::Lectura>& l);
  void soltar() noexcept;
  std::vector<std::shared_ptr<const cuerpo::Lectura>> soltadas_;
};

// The variant order is the variant index of the binary record.
struct Cuerpo {
  using Variante = std::variant<cuerpo::Expresion, cuerpo::Aparte<cuerpo::Constante>,
                                cuerpo::Aparte<cuerpo::Deslizador>, cuerpo::Aparte<cuerpo::Retardo>,
                                cuerpo::Subgrafo>;
  Variante v;

  template <class V, class = std::enable_if_t<std::is_constructible_v<Variante, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, Cuerpo>>>
  Cuerpo(V&& x) : v(std::forward<V>(x)) {}  // NOLINT: a variant is a body

  template <class T>
  bool es() const noexcept {
    return std::holds_alternative<cuerpo::GuardadoT<T>>(v);
  }
  template <class T>
  const T* como() const noexcept {
    return expr::como_en<T, cuerpo::GuardadoT<T>>(v);
  }
  template <class T>
  T* como() noexcept {
    return expr::como_en<T, cuerpo::GuardadoT<T>>(v);
  }
  // `f` called with the body itself, whichever way it is stored.
  template <class F>
  decltype(auto) visitar(F&& f) const {
    return std::visit([&](const auto& x) -> decltype(auto) { return f(expr::abrir(x)); }, v);
  }
  friend bool operator==(const Cuerpo&, const Cuerpo&) = default;
};

// A node's declared provenance, or none; it reads like a
// std::optional<origen::Origen>. Held in its own allocation: most nodes
// declare none, and one held inline would size every node.
class OrigenNodo {
 public:
  OrigenNodo() = default;
  OrigenNodo(std::nullopt_t) noexcept {}               // NOLINT: as optional
  OrigenNodo(origen::Origen o);                        // NOLINT: as optional
  OrigenNodo(const std::optional<origen::Origen>& o);  // NOLINT: as optional
  OrigenNodo(const OrigenNodo& o);
  OrigenNodo(OrigenNodo&&) noexcept = default;
  OrigenNodo& operator=(const OrigenNodo& o);
  OrigenNodo& operator=(OrigenNodo&&) noexcept = default;
  ~OrigenNodo();

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const origen::Origen& operator*() const noexcept { return *p_; }
  origen::Origen& operator*() noexcept { return *p_; }
  const origen::Origen* operator->() const noexcept { return p_.get(); }
  origen::Origen* operator->() noexcept { return p_.get(); }
  operator std::optional<origen::Origen>() const;  // NOLINT: as optional

  friend bool operator==(const OrigenNodo& a, const OrigenNodo& b);

 private:
  std::unique_ptr<origen::Origen> p_;
};

struct Nodo {
  std::uint64_t id = 0;
  std::optional<std::string> nombre;
  Cuerpo cuerpo;
  OrigenNodo origen;
  float x = 0;
  float y = 0;

  // The input pin names, in pin order: the free names of an expression parsed
  // with `catalogo` (none when it does not parse), "entrada" for a delay, the
  // nested document's `pines_subgrafo` for a subgraph, none otherwise.
  std::vector<std::string> pines(const expr::Catalogo& catalogo) const;
  // The name; without one, a text made from the body.
  std::string etiqueta() const;

  friend bool operator==(const Nodo& a, const Nodo& b) = default;
};

namespace error_doc {
struct NodoInexistente {
  std::uint64_t id = 0;
  friend bool operator==(const NodoInexistente&, const NodoInexistente&) = default;
};
struct PinInexistente {
  std::uint64_t nodo = 0;
  std::string pin;
  friend bool operator==(const PinInexistente&, const PinInexistente&) = default;
};
struct Ciclo {
  std::uint64_t de = 0;
  std::uint64_t a = 0;
  friend bool operator==(const Ciclo&, const Ciclo&) = default;
};
struct SubgrafoSinSalida {
  friend bool operator==(const SubgrafoSinSalida&, const SubgrafoSinSalida&) = default;
};
struct SubgrafoMultiplesSalidas {
  std::vector<std::uint64_t> cabezas;
  friend bool operator==(const SubgrafoMultiplesSalidas&,
                         const SubgrafoMultiplesSalidas&) = default;
};
struct SubgrafoConRetardo {
  friend bool operator==(const SubgrafoConRetardo&, const SubgrafoConRetardo&) = default;
};
struct OrigenDerivado {
  friend bool operator==(const OrigenDerivado&, const OrigenDerivado&) = default;
};
struct SinNodo {
  std::string nombre;
  friend bool operator==(const SinNodo&, const SinNodo&) = default;
};
struct NoEsSubgrafo {
  std::string nombre;
  friend bool operator==(const NoEsSubgrafo&, const NoEsSubgrafo&) = default;
};
struct AtestadoInvalido {
  origen::Bytes32 firmante{};
  origen::Bytes32 hash{};
  std::string detalle;
  friend bool operator==(const AtestadoInvalido&, const AtestadoInvalido&) = default;
};
// A name that begins with U+FEFF: at the start of a file a reader takes that
// character for a byte-order mark and drops it.
struct NombreConMarca {
  std::string nombre;
  friend bool operator==(const NombreConMarca&, const NombreConMarca&) = default;
};
// Unit definitions that use one another, in the order of their lines.
struct UnidadesCirculares {
  std::vector<std::string> simbolos;
  friend bool operator==(const UnidadesCirculares&, const UnidadesCirculares&) = default;
};
}  // namespace error_doc

struct ErrorDoc {
  using Variante =
      std::variant<error_doc::NodoInexistente, error_doc::PinInexistente, error_doc::Ciclo,
                   error_doc::SubgrafoSinSalida, error_doc::SubgrafoMultiplesSalidas,
                   error_doc::SubgrafoConRetardo, error_doc::OrigenDerivado, error_doc::SinNodo,
                   error_doc::NoEsSubgrafo, error_doc::AtestadoInvalido,
                   error_doc::UnidadesCirculares, error_doc::NombreConMarca>;
  Variante v;

  ErrorDoc() = default;
  template <class V, class = std::enable_if_t<std::is_constructible_v<Variante, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, ErrorDoc>>>
  ErrorDoc(V&& x) : v(std::forward<V>(x)) {}  // NOLINT: a variant is an error

  // The Spanish sentence shown in the status line.
  std::string texto() const;
  // The variant's name and fields, for developers.
  std::string depuracion() const;
  friend bool operator==(const ErrorDoc&, const ErrorDoc&) = default;
};

using Hecho = platform::Result<void, ErrorDoc>;
// A failed connection of `cablear_por_nombre`: (target, pin, error).
using FalloCable = std::tuple<std::uint64_t, std::string, ErrorDoc>;

struct DocSorvek {
  mapa::Mapa<std::uint64_t, Nodo> nodos;
  ListaAristas aristas;
  ListaUnidades unidades;
  std::uint64_t siguiente = 0;

  DocSorvek() = default;
  DocSorvek(const DocSorvek& o);
  DocSorvek(DocSorvek&&) noexcept = default;
  DocSorvek& operator=(const DocSorvek& o);
  DocSorvek& operator=(DocSorvek&&) noexcept;
  ~DocSorvek();

  // Compared field by field, nested documents included (without recursion).
  friend bool operator==(const DocSorvek& a, const DocSorvek& b);

  // --- Reading -----------------------------------------------------------
  platform::Result<std::reference_wrapper<const Nodo>, ErrorDoc> nodo(std::uint64_t id) const;
  platform::Result<std::reference_wrapper<Nodo>, ErrorDoc> nodo_mut(std::uint64_t id);
  // The user units of the definitions, added in list order; a definition that
  // does not build is skipped. Built again only when the definitions differ
  // from the ones it was last built from; the reference holds until the
  // definitions change or the document goes.
  const expr::Catalogo& catalogo() const;
  // The first definition in list order that does not build, with its
  // position and error: where reading the definitions as a script stops.
  std::optional<std::pair<std::size_t, expr::ErrorSorvek>> unidad_fallida() const;
  // The definitions of `o` in place of these, with the catalogue already
  // built from them.
  void copiar_unidades(const DocSorvek& o);
  std::vector<std::string> pines_de(std::uint64_t id) const;
  // The pins of `n`, a node of this document, as `pines_de` gives them:
  // borrowed from the node's kept reading while that still holds (until the
  // node or the definitions change), else computed into `espacio`. A frame
  // asks this of every node, and reading each text again would cost most of it.
  std::span<const std::string> pines_de(const Nodo& n, std::vector<std::string>& espacio) const;
  std::vector<std::string> pines_libres(std::uint64_t id) const;
  // The names used by the expressions that are no node's name, ascending.
  std::vector<std::string> pines_subgrafo() const;
  std::vector<std::uint64_t> retardos() const;
  // The source of the first cable into pin `pin` of node `a`.
  std::optional<std::uint64_t> origen_de(std::uint64_t a, std::string_view pin) const;

  // --- Editing -----------------------------------------------------------
  std::uint64_t agregar(Cuerpo c);
  std::uint64_t agregar_en(Cuerpo c, float x, float y);
  std::uint64_t expresion(std::string_view texto);
  // The same, its reading sharing the tree of an earlier one of `formas`.
  std::uint64_t expresion(std::string_view texto, Formas& formas);
  Hecho reescribir(std::uint64_t id, std::string_view texto);
  // Fails for a missing node and for a name no script could give back
  // (`NombreConMarca`).
  Hecho nombrar(std::uint64_t id, std::string_view nombre);
  // Replaces any cable already on (a, pin); refuses a cable that would close
  // a loop not broken by a delay.
  Hecho conectar(std::uint64_t de, std::uint64_t a, std::string_view pin);
  void desconectar(std::uint64_t a, std::string_view pin);
  // Deletes the node and everything computed from it, with their cables;
  // the deleted ids, ascending.
  platform::Result<std::vector<std::uint64_t>, ErrorDoc> cercenar(std::uint64_t id);
  // Feeds every free pin from the node bearing its name (the highest id among
  // namesakes); the failures in the order tried.
  std::vector<FalloCable> cablear_por_nombre();
  // Drops the cables whose ends or pin no longer exist.
  void podar_cables();

  // --- Dependency graph --------------------------------------------------
  dataflow::DepGraph<std::uint64_t> grafo() const;
  std::optional<std::vector<std::uint64_t>> orden() const;
  std::vector<std::uint64_t> agenda_desde(std::uint64_t cambiado) const;
  std::vector<std::uint64_t> agenda_desde(const std::vector<std::uint64_t>& cambiados) const;

  // --- Units and subgraphs -----------------------------------------------
  // Checks the definition against the definitions before its place (all of
  // them when it is new) and stores it trimmed; unchanged on error.
  expr::Hecho definir_unidad(std::string_view simbolo, std::string_view expresion);
  // Drops the definitions that no text, value or kept definition uses.
  void podar_unidades();
  bool tiene_retardos() const;
  platform::Result<std::uint64_t, ErrorDoc> salida_de() const;
  platform::Result<DocSorvek, ErrorDoc> extraer_subgrafo(std::string_view nombre) const;

  // --- Provenance --------------------------------------------------------
  // Attestations are verified before anything else; derived provenance is
  // refused. Unchanged on error.
  Hecho declarar_origen(std::uint64_t id, origen::Origen o);
  std::optional<origen::Origen> origen_declarado(std::uint64_t id) const;

 private:
  friend class DefinidorUnidades;
  // What was built from the definitions, shared by copies until one of them
  // defines a unit.
  mutable std::shared_ptr<core::detail::UnidadesLeidas> leidas_;
};

// Definitions one after another, each taken as `definir_unidad` would take
// it, without a look over the whole list for each: for reading a script or
// a catalogue of many. While it lives, the document's definitions change
// only through it.
struct LineaUnidad {
  std::string_view simbolo;
  std::string_view expresion;
};

// Why a line of `definir_todas` was left out: the expression language's
// error, or the units that define one another. With `por_otra` the line
// waited for one left out, and its error is what it gives without that one.
struct FallaUnidad {
  std::variant<expr::ErrorSorvek, ErrorDoc> error;
  bool por_otra = false;
  std::string texto() const;
  friend bool operator==(const FallaUnidad&, const FallaUnidad&) = default;
};

class DefinidorUnidades {
 public:
  explicit DefinidorUnidades(DocSorvek& d);
  expr::Hecho definir(std::string_view simbolo, std::string_view expresion);
  // The unit lines of a text, whatever their order: each as `definir` takes
  // it, in line order, except that a line that fails while it uses a unit of
  // a line not yet defined waits for that one and is defined right after it.
  // Per line, why it was left out.
  std::vector<std::optional<FallaUnidad>> definir_todas(const std::vector<LineaUnidad>& lineas);
  // Room for `n` more definitions.
  void reservar(std::size_t n);

 private:
  DocSorvek& d_;
};

// 64 lower-case hex digits.
std::string hex(const origen::Bytes32& bytes);

// Whether `texto` holds `simbolo` with no letter, digit or underscore on
// either side.
bool menciona(std::string_view texto, std::string_view simbolo);

// Depth first over the nesting, nodes in ascending id order.
std::vector<std::string_view> fuentes_recursivas(const DocSorvek& d);
std::vector<std::reference_wrapper<const expr::Valor>> valores_recursivos(const DocSorvek& d);

}  // namespace sorvek::core::doc
