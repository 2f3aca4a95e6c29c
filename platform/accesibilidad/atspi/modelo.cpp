/*
 * Builds, from one update, the flat tree that clients are served, and translates its contents into
 * protocol numbers, names, rectangles and paths. preparar copies the nodes into one vector first.
 * Its later passes replace child ids by positions in that vector, walk from the root to set
 * parents, and give boxes to nodes without bounds. Links and both indexes are positions, so
 * erasing or reordering nodes afterwards would break them together. The hit test and the state,
 * caret and rectangle functions only read the result, while the path functions write and parse the
 * same two path forms.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>

#include "platform/accesibilidad/atspi/modelo_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace platform::accesibilidad::atspi::detail {

namespace {

// The mask drops the lowest bit and everything above 16 bits, so the last two code points of each
// plane match: 0x1FFFE and 0x1FFFF both leave 0xFFFE.
bool no_caracter(char32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

std::int32_t pixel(double v) {
  const double r = std::round(v);
  constexpr double lim = 1 << 30;  // sums with an origin stay inside 32 bits
  // Converting a double outside the 32-bit range is undefined, so the clamp has to come before the
  // cast. A NaN would pass through the clamp, which is why rect_de turns non-finite bounds away
  // first.
  return static_cast<std::int32_t>(std::clamp(r, -lim, lim));
}

}  // namespace

std::string utf8_seguro(std::string_view s, std::size_t max) {
  std::string out;
  out.reserve(std::min(s.size(), max));
  // The loop has no step of its own: decode moves i past what it read, and the bytes between
  // inicio and i are what gets copied.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t inicio = i;
    const auto cp = utf8::decode(s, i);
    const bool bueno = cp && *cp != 0 && !no_caracter(*cp);
    const std::string_view pieza = bueno ? s.substr(inicio, i - inicio) : utf8::kReplacementBytes;
    // The limit is checked on the output, because a replacement can be longer than what it
    // replaces (one NUL byte becomes three). Only whole pieces go in: with max 4, "abc" and then a
    // two-byte letter stops at 3 bytes.
    if (out.size() + pieza.size() > max) break;
    out += pieza;
  }
  return out;
}

std::optional<Rect> rect_de(const Limites& l) {
  if (!std::isfinite(l.x0) || !std::isfinite(l.y0) || !std::isfinite(l.x1) || !std::isfinite(l.y1))
    return std::nullopt;
  // Edges are rounded, not the size, so boxes that share an edge still share it afterwards. From
  // 0.4 to 10.6 gives x 0 and x1 11, a width of 11, where rounding the width 10.2 would give 10.
  const std::int32_t x = pixel(l.x0), y = pixel(l.y0);
  const std::int32_t x1 = pixel(l.x1), y1 = pixel(l.y1);
  return Rect{x, y, std::max(x1 - x, 0), std::max(y1 - y, 0)};
}

const NodoServido* Instantanea::buscar(std::uint64_t id) const {
  const auto it = indice.find(id);
  // Points into nodos, so it holds only until the vector grows or the snapshot is replaced.
  return it == indice.end() ? nullptr : &nodos[it->second];
}

const NodoServido* Instantanea::buscar_objeto(std::uint64_t objeto) const {
  const auto it = por_objeto.find(objeto);
  return it == por_objeto.end() ? nullptr : &nodos[it->second];
}

Instantanea preparar(const Actualizacion& a) {
  Instantanea s;
  s.foco = a.foco;
  s.toolkit = utf8_seguro(a.arbol.toolkit.value_or("Mirvane"), 256);
  s.version = utf8_seguro(a.arbol.version.value_or(""), 256);
  // Nodes past the bound never enter the index, so links to them drop out like links to absent
  // ids. The bound also keeps positions well inside 32 bits.
  const std::size_t n = std::min(a.nodos.size(), kMaxNodos);
  s.nodos.reserve(n);
  s.indice.reserve(n);
  // fuente and sin_rect grow in step with s.nodos, one entry per kept node. A skipped duplicate
  // shifts positions against the update: ids 5, 5, 9 put 9 at position 1 here and at 2 there.
  std::vector<const Nodo*> fuente;
  fuente.reserve(n);
  std::vector<bool> sin_rect;
  for (std::size_t k = 0; k < n; ++k) {
    const auto& [id, nodo] = a.nodos[k];
    // The size before the push is the position the node is about to take. A repeated id fails to
    // insert and is skipped whole, leaving the first node's entry alone.
    if (!s.indice.emplace(id, static_cast<std::uint32_t>(s.nodos.size())).second) continue;
    NodoServido m;
    m.id = id;
    m.objeto = id;
    m.rol = nodo.rol;
    m.nombre = utf8_seguro(nodo.etiqueta.value_or(""));
    m.descripcion = utf8_seguro(nodo.descripcion.value_or(""));
    if (nodo.valor) m.valor = utf8_seguro(*nodo.valor);
    m.marcado = nodo.marcado;
    m.expandido = nodo.expandido;
    m.seleccionado = nodo.seleccionado;
    m.seleccion_texto = nodo.seleccion_texto;
    if (nodo.anuncio) m.anuncio = Anuncio{nodo.anuncio->serie, utf8_seguro(nodo.anuncio->texto)};
    m.invalido = nodo.invalido;
    m.deshabilitado = nodo.deshabilitado;
    m.solo_lectura = nodo.solo_lectura;
    m.requerido = nodo.requerido;
    m.acciones = nodo.acciones;
    // Bounds that are not finite count as no bounds, so such a node can also get its box from its
    // children in the last pass.
    const auto r = nodo.limites ? rect_de(*nodo.limites) : std::nullopt;
    m.rect = r.value_or(Rect{});
    sin_rect.push_back(!r);
    s.nodos.push_back(std::move(m));
    fuente.push_back(&nodo);
  }
  // A second pass, since a child may come after its parent in the update and the index must be
  // complete before ids are looked up.
  for (std::size_t k = 0; k < s.nodos.size(); ++k) {
    const auto& hijos = fuente[k]->hijos;
    auto& fuera = s.nodos[k].hijos;
    // The bound counts children kept, not ids read, so links to absent nodes do not use it up.
    for (std::size_t j = 0; j < hijos.size() && fuera.size() < kMaxHijos; ++j) {
      const auto it = s.indice.find(hijos[j]);
      if (it != s.indice.end()) fuera.push_back(it->second);
    }
  }
  // Parents: breadth first from the root, each node taken once.
  if (const auto it = s.indice.find(a.arbol.raiz); it != s.indice.end()) {
    s.raiz = it->second;
    std::vector<bool> visto(s.nodos.size(), false);
    std::deque<std::uint32_t> cola{it->second};
    visto[it->second] = true;
    while (!cola.empty()) {
      const std::uint32_t p = cola.front();
      cola.pop_front();
      const auto& hijos = s.nodos[p].hijos;
      for (std::size_t j = 0; j < hijos.size(); ++j) {
        const std::uint32_t c = hijos[j];
        // Nodes are marked when queued, so none is queued twice, and the first parent to reach one
        // keeps it: if the root lists A and B, and both list C, C's parent is A. The root is
        // marked beforehand and so gets no parent even inside a cycle.
        if (visto[c]) continue;
        visto[c] = true;
        s.nodos[c].padre = p;
        // Counted in the filtered list, the same one clients index into, so asking the parent for
        // this child returns the same node.
        s.nodos[c].indice_en_padre = static_cast<std::uint32_t>(j);
        cola.push_back(c);
      }
    }
  }
  // Boxes without bounds (the window root) cover their children.
  for (std::size_t k = 0; k < s.nodos.size(); ++k) {
    if (!sin_rect[k] || s.nodos[k].hijos.empty()) continue;
    // The corners start inverted so that the first child with bounds sets all four. Children at
    // (10,0) sized 20x5 and at (40,10) sized 5x5 give corners 10,0 and 45,15, that is, a 35x15 box
    // at (10,0).
    std::int64_t x0 = std::numeric_limits<std::int32_t>::max(), y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int32_t>::min(), y1 = x1;
    for (const std::uint32_t c : s.nodos[k].hijos) {
      // Only bounds that came with the update count. A box worked out here is not passed on to
      // another parent, so the result does not depend on the order of the nodes.
      if (sin_rect[c]) continue;
      const Rect& r = s.nodos[c].rect;
      x0 = std::min<std::int64_t>(x0, r.x);
      y0 = std::min<std::int64_t>(y0, r.y);
      x1 = std::max<std::int64_t>(x1, std::int64_t{r.x} + r.w);
      y1 = std::max<std::int64_t>(y1, std::int64_t{r.y} + r.h);
    }
    // Still inverted: no child had bounds, and the node keeps its empty box at the origin.
    if (x1 < x0) continue;
    s.nodos[k].rect = Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                           static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
  }
  s.por_objeto = s.indice;
  return s;
}

std::optional<std::uint32_t> nodo_en_punto(const Instantanea& s, std::uint32_t desde,
                                           std::int32_t x, std::int32_t y) {
  // `desde` itself is neither tested nor returned: when none of its children contains the point
  // the result is none, and the caller decides what that means.
  if (desde >= s.nodos.size()) return std::nullopt;
  std::vector<bool> visto(s.nodos.size(), false);
  std::optional<std::uint32_t> hallado;
  std::uint32_t actual = desde;
  visto[actual] = true;
  for (;;) {
    std::optional<std::uint32_t> siguiente;
    const auto& hijos = s.nodos[actual].hijos;
    for (auto it = hijos.rbegin(); it != hijos.rend(); ++it) {
      if (!visto[*it] && s.nodos[*it].rect.contiene(x, y)) {
        siguiente = *it;
        break;
      }
    }
    // The descent never goes back: once a child is chosen its siblings are not tried, even if
    // nothing inside that child lies under the point.
    if (!siguiente) return hallado;
    visto[*siguiente] = true;
    hallado = actual = *siguiente;
  }
}

// Each number returned here needs its entry in nombre_rol, or clients are told "unknown" as the
// role's name. The switch has no default, so a compiler can warn when a new Rol has no case.
std::uint32_t rol_atspi(Rol r) {
  switch (r) {
    case Rol::Window:
      return 23;  // frame: a top-level window of the application
    case Rol::Button:
      return 43;
    case Rol::TextInput:
      return 79;  // entry
    case Rol::MultilineTextInput:
      return 61;  // text
    case Rol::Heading:
      return 83;
    case Rol::CheckBox:
      return 7;
    case Rol::Label:
      return 29;
    case Rol::Link:
      return 88;
    case Rol::MenuItem:
      return 35;
    case Rol::Tab:
      return 37;  // page tab
    case Rol::Image:
      return 27;
    case Rol::Slider:
      return 51;
    case Rol::Group:
      return 99;  // grouping
    case Rol::TabList:
      return 38;
    case Rol::Toolbar:
      return 63;
    case Rol::MenuBar:
      return 34;
    case Rol::Menu:
      return 33;
    case Rol::List:
      return 31;
    case Rol::ListItem:
      return 32;
    case Rol::Tree:
      return 65;
    case Rol::TreeItem:
      return 91;
    case Rol::Table:
      return 55;
    case Rol::Row:
      return 90;
    case Rol::Cell:
      return 56;
    case Rol::ColumnHeader:
      return 57;
    case Rol::ProgressIndicator:
      return 42;
    case Rol::Alert:
      return 2;
    case Rol::Status:
      return 54;  // status bar
    case Rol::Tooltip:
      return 64;
    case Rol::Switch:
      return 62;  // toggle button: the protocol here has no switch
    case Rol::Dialog:
      return 16;
    case Rol::Terminal:
      return 60;
    case Rol::Splitter:
      return 50;  // separator
    case Rol::GenericContainer:
      return 39;  // panel
    case Rol::Notification:
      return 101;
  }
  return 39;
}

// Takes the number and not the Rol because the application object has a role (75) that no node can
// have.
std::string_view nombre_rol(std::uint32_t rol) {
  switch (rol) {
    case 2:
      return "alert";
    case 7:
      return "check box";
    case 16:
      return "dialog";
    case 23:
      return "frame";
    case 27:
      return "image";
    case 29:
      return "label";
    case 31:
      return "list";
    case 32:
      return "list item";
    case 33:
      return "menu";
    case 34:
      return "menu bar";
    case 35:
      return "menu item";
    case 37:
      return "page tab";
    case 38:
      return "page tab list";
    case 39:
      return "panel";
    case 42:
      return "progress bar";
    case 43:
      return "push button";
    case 50:
      return "separator";
    case 51:
      return "slider";
    case 54:
      return "status bar";
    case 55:
      return "table";
    case 56:
      return "table cell";
    case 57:
      return "table column header";
    case 60:
      return "terminal";
    case 61:
      return "text";
    case 62:
      return "toggle button";
    case 63:
      return "tool bar";
    case 64:
      return "tool tip";
    case 65:
      return "tree";
    case 75:
      return "application";
    case 79:
      return "entry";
    case 83:
      return "heading";
    case 88:
      return "link";
    case 90:
      return "table row";
    case 91:
      return "tree item";
    case 99:
      return "grouping";
    case 101:
      return "notification";
    default:
      return "unknown";
  }
}

SeleccionTexto seleccion_de(const NodoServido& n, std::int32_t caracteres) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge limit.
  const auto c = static_cast<std::uint32_t>(std::max(caracteres, 0));
  if (!n.seleccion_texto) return {c, c};
  // Each end is cut on its own and their order is kept, so the anchor may come after the caret.
  // With 5 characters, anchor 2 and caret 9 give 2 and 5.
  return {std::min(n.seleccion_texto->ancla, c), std::min(n.seleccion_texto->cursor, c)};
}

std::array<std::uint32_t, 2> estados(const NodoServido& n, bool enfocado, bool activa) {
  // Bit numbers of the protocol's state enumeration.
  enum : unsigned {
    Active = 1,
    Checked = 4,
    Collapsed = 5,
    Editable = 7,
    Enabled = 8,
    Expandable = 9,
    Expanded = 10,
    Focusable = 11,
    Focused = 12,
    MultiLine = 17,
    Sensitive = 24,
    Showing = 25,
    Selectable = 22,
    Selected = 23,
    SingleLine = 26,
    Visible = 30,
    Required = 33,
    InvalidEntry = 36,
    SelectableText = 38,
    Checkable = 41,
    ReadOnly = 43,
  };
  std::array<std::uint32_t, 2> w{};
  // Bits from 32 on go to the second word: Focused (12) is bit 12 of w[0], Required (33) is bit 1
  // of w[1].
  const auto pon = [&](unsigned b) { w[b / 32] |= 1u << (b % 32); };
  pon(Visible);
  pon(Showing);
  if (!n.deshabilitado) {
    pon(Enabled);
    pon(Sensitive);
  }
  const bool campo = n.rol == Rol::TextInput || n.rol == Rol::MultilineTextInput;
  // A selectable item takes the focus by being selected.
  if (campo || n.seleccionado || (n.acciones & Nodo::bit(Accion::Focus)) != 0) pon(Focusable);
  if (enfocado) pon(Focused);
  if (activa) pon(Active);
  // The optional carries two facts: that it is present says the node can be selected, its value
  // says whether it is. Checked and expanded below follow the same rule.
  if (n.seleccionado) {
    pon(Selectable);
    if (*n.seleccionado) pon(Selected);
  }
  if (n.invalido) pon(InvalidEntry);
  if (n.marcado) {
    pon(Checkable);
    if (*n.marcado) pon(Checked);
  }
  if (n.expandido) {
    pon(Expandable);
    pon(*n.expandido ? Expanded : Collapsed);
  }
  if (campo) {
    pon(n.rol == Rol::TextInput ? SingleLine : MultiLine);
    pon(SelectableText);
    if (!n.solo_lectura) pon(Editable);
  }
  if (n.solo_lectura) pon(ReadOnly);
  if (n.requerido) pon(Required);
  return w;
}

std::vector<Accion> acciones_de(std::uint8_t bits) {
  std::vector<Accion> v;
  // This order is what a client's action index refers to, so changing it changes what an index
  // does. A node with Click and Expand has click at 0 and expand at 1.
  for (const Accion a :
       {Accion::Click, Accion::Focus, Accion::Collapse, Accion::Expand, Accion::ScrollIntoView})
    if ((bits & Nodo::bit(a)) != 0) v.push_back(a);
  return v;
}

std::string_view nombre_accion(Accion a) {
  switch (a) {
    case Accion::Click:
      return "click";
    case Accion::Focus:
      return "focus";
    case Accion::Collapse:
      return "collapse";
    case Accion::Expand:
      return "expand";
    case Accion::ScrollIntoView:
      return "scroll-into-view";
  }
  return "";
}

Rect extension(const Instantanea& s, const NodoServido& n, Coordenadas c, std::int32_t ox,
               std::int32_t oy) {
  Rect r = n.rect;
  switch (c) {
    case Coordenadas::Pantalla:
      r.x += ox;
      r.y += oy;
      break;
    case Coordenadas::Ventana:
      break;
    case Coordenadas::Padre:
      // A node without a parent keeps its window coordinates. For the others the result is a
      // difference: a node at (30,40) in a parent at (10,15) is at (20,25).
      if (n.padre) {
        r.x -= s.nodos[*n.padre].rect.x;
        r.y -= s.nodos[*n.padre].rect.y;
      }
      break;
  }
  return r;
}

std::string ruta_de(std::uint64_t id) { return "/org/a11y/atspi/accessible/" + std::to_string(id); }

namespace {

// A decimal without leading zeros that fills `cifras` exactly.
std::optional<std::uint64_t> numero(std::string_view cifras) {
  // Refusing leading zeros leaves each number a single spelling, so a node cannot be reached by
  // two paths.
  if (cifras.empty() || (cifras.size() > 1 && cifras[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [fin, ec] = std::from_chars(cifras.data(), cifras.data() + cifras.size(), v);
  // from_chars stops at the first character that is not a digit, so "12a" parses but ends early
  // and is refused here. A value beyond 64 bits comes back as an error in ec.
  if (ec != std::errc{} || fin != cifras.data() + cifras.size()) return std::nullopt;
  return v;
}

// Must stay equal to the prefix written by ruta_de(id) above, or the paths handed out could not be
// read back.
constexpr std::string_view kBaseRuta = "/org/a11y/atspi/accessible/";

}  // namespace

std::optional<std::uint64_t> id_de_ruta(std::string_view ruta) {
  if (ruta.substr(0, kBaseRuta.size()) != kBaseRuta) return std::nullopt;
  return numero(ruta.substr(kBaseRuta.size()));
}

std::string ruta_de(RutaNodo r) {
  if (r.ventana == 0) return ruta_de(r.id);
  return std::string(kBaseRuta) + "w" + std::to_string(r.ventana) + "_" + std::to_string(r.id);
}

std::optional<RutaNodo> nodo_de_ruta(std::string_view ruta) {
  if (const auto id = id_de_ruta(ruta)) return RutaNodo{0, *id};
  if (ruta.substr(0, kBaseRuta.size()) != kBaseRuta) return std::nullopt;
  std::string_view resto = ruta.substr(kBaseRuta.size());
  if (resto.empty() || resto[0] != 'w') return std::nullopt;
  resto.remove_prefix(1);
  // "w3_17" splits into window 3 and node 17. A second underscore would stay in the node part,
  // where numero refuses it.
  const auto sep = resto.find('_');
  if (sep == std::string_view::npos) return std::nullopt;
  const auto w = numero(resto.substr(0, sep));
  const auto id = numero(resto.substr(sep + 1));
  // "w0_5" is refused, as window 0 already has the plain form and each node keeps one path.
  if (!w || *w == 0 || !id) return std::nullopt;
  return RutaNodo{*w, *id};
}

}  // namespace platform::accesibilidad::atspi::detail
