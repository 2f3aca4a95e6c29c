// What changed between two snapshots of one window, as the events AT-SPI
// clients listen for. The runtime hands over whole trees only; a screen
// reader hears nothing unless the bridge tells it what moved, so the
// events are derived here by comparing consecutive snapshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/accesibilidad/atspi/modelo_p.hpp"

namespace platform::accesibilidad::atspi::detail {

// At most this many events per update: a document opened whole would
// otherwise flood the bus with one event per node; clients that missed
// some read the tree again when they need it.
inline constexpr std::size_t kMaxEventos = 512;

// The focus moved from `antes` (none when that node is gone) to `ahora`.
struct CambioFoco {
  std::optional<std::uint64_t> antes;
  std::uint64_t ahora = 0;
  friend bool operator==(const CambioFoco&, const CambioFoco&) = default;
};

struct CambioNombre {
  std::uint64_t id = 0;
  std::string nombre;
  friend bool operator==(const CambioNombre&, const CambioNombre&) = default;
};

// The value of a node that serves no text (a field's value is its text).
struct CambioValor {
  std::uint64_t id = 0;
  std::string valor;
  friend bool operator==(const CambioValor&, const CambioValor&) = default;
};

// Characters inserted or deleted at `desde` (in characters, as the Text
// interface counts them).
struct CambioTexto {
  std::uint64_t id = 0;
  bool insertado = false;
  std::int32_t desde = 0, largo = 0;
  std::string texto;
  friend bool operator==(const CambioTexto&, const CambioTexto&) = default;
};

// `hijo` was added at `indice` of `padre`'s children (of the new tree), or
// removed from `indice` (of the old one).
struct CambioHijo {
  std::uint64_t padre = 0;
  bool agregado = false;
  std::int32_t indice = 0;
  std::uint64_t hijo = 0;
  friend bool operator==(const CambioHijo&, const CambioHijo&) = default;
};

struct CambioMarcado {
  std::uint64_t id = 0;
  bool marcado = false;
  friend bool operator==(const CambioMarcado&, const CambioMarcado&) = default;
};

struct CambioDescripcion {
  std::uint64_t id = 0;
  std::string descripcion;
  friend bool operator==(const CambioDescripcion&, const CambioDescripcion&) = default;
};

// A state other than "checked" and "focused" turned on or off, by its
// protocol name ("selected", "invalid-entry").
struct CambioEstado {
  std::uint64_t id = 0;
  std::string_view estado;
  bool valor = false;
  friend bool operator==(const CambioEstado&, const CambioEstado&) = default;
};

// A field's caret moved to `cursor` (characters).
struct CambioCursor {
  std::uint64_t id = 0;
  std::int32_t cursor = 0;
  friend bool operator==(const CambioCursor&, const CambioCursor&) = default;
};

// A field's selected run changed.
struct CambioSeleccionTexto {
  std::uint64_t id = 0;
  friend bool operator==(const CambioSeleccionTexto&, const CambioSeleccionTexto&) = default;
};

// The node asks for `texto` to be spoken now, politely unless `urgente`.
struct CambioAnuncio {
  std::uint64_t id = 0;
  std::string texto;
  bool urgente = false;
  friend bool operator==(const CambioAnuncio&, const CambioAnuncio&) = default;
};

using Evento = std::variant<CambioFoco, CambioNombre, CambioValor, CambioTexto, CambioHijo,
                            CambioMarcado, CambioDescripcion, CambioEstado, CambioCursor,
                            CambioSeleccionTexto, CambioAnuncio>;

// The text a node serves through the Text interface: a field's value, and
// the name of a live region (a status or an alert); none for the rest.
std::optional<std::string_view> texto_de(const NodoServido& n);

// The politeness of a live region ("polite", "assertive"), or none.
std::optional<std::string_view> vivo(const NodoServido& n);

// UTF-8 characters in `s` (valid UTF-8, as every snapshot text is).
std::int32_t caracteres(std::string_view s);
// The bytes of characters [desde, hasta) of `s`, clamped to its length; a
// negative `hasta` means the end.
std::string_view subtexto(std::string_view s, std::int32_t desde, std::int32_t hasta);

// The edit from `antes` to `ahora`: the deleted run (when any), then the
// inserted one, around their longest common prefix and suffix.
std::vector<CambioTexto> edicion(std::uint64_t id, std::string_view antes, std::string_view ahora);

// Which node of `antes` each node of `ahora` is (by index; none for a new
// one). The trees' ids follow positions, so nodes are matched by shape:
// the roots, then top-down the children of each matched pair, by role and
// name in order (an insertion or a cut leaves the rest matched), and what
// is left between two matches by role alone (a renamed node, a field
// whose value changed). Linear in the nodes.
std::vector<std::optional<std::uint32_t>> emparejar(const Instantanea& antes,
                                                    const Instantanea& ahora);

// First numbers handed out to nodes that can keep neither a matched node's
// number nor their own id; above every id the runtime gives.
inline constexpr std::uint64_t kPrimerObjetoNuevo = std::uint64_t{1} << 62;

// `ahora` takes over `antes`'s path numbers (a matched node keeps its
// number; a new one takes its id when no node of either tree has that
// number, else the next of `siguiente`), and the events from `antes` to
// `ahora`, in the order they are sent: children removed, children added,
// then per node its name, description, text, caret and selection, value,
// toggle and other states, then the focus, so that a client that looks at
// the focused node sees it as it is now, and the announcements last (a new
// node that asks for one from the start announces too). Nodes that come or go whole report only at
// their parent; at most `max` events. Events name nodes by path number.
std::vector<Evento> continuar(const Instantanea& antes, Instantanea& ahora,
                              std::uint64_t& siguiente, std::size_t max = kMaxEventos);

}  // namespace platform::accesibilidad::atspi::detail
