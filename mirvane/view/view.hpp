// The declarative view node: `View<Msg>` with its chained builders and the
// lazily allocated block of rarely used fields, `ViewRare<Msg>`.
//
// A tree lives for one frame: mounting moves every field out of it. Every
// builder takes the node as an rvalue and returns it; setting a slot that
// holds a value replaces and releases it. Fields are reached one way for all:
// `view.fields.<name>` (builders own the plain names).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "mirvane/scene/scene.hpp"
#include "mirvane/view/boxed.hpp"
#include "mirvane/view/callback.hpp"
#include "mirvane/view/node_data.hpp"
#include "mirvane/view/types.hpp"
#include "platform/flexlayout/style.hpp"

namespace mirvane::view {

// The application's message: moved by value, and copied only as an
// independent deep copy (a stored message is copied before dispatch).
template <class M>
concept Message = std::movable<M> && std::copy_constructible<M>;

// Declared early because Handlers names View as the result of the layout and memo builders, and
// ViewFields holds a vector of it, before the class itself is complete.
template <Message Msg>
class View;

// The callbacks of the rare block, by argument list.
template <Message Msg>
struct Handlers {
  using Opt = std::optional<Msg>;
  using Pointer = Callback<Opt(float x, float y, float w, float h)>;
  using Drag = Callback<Opt(DragPhase, float dx, float dy)>;
  using DragAt = Callback<Opt(DragPhase, float dx, float dy, float x, float y)>;
  using DragFling = Callback<Opt(DragPhase, float dx, float dy, float vx, float vy)>;
  using Drop = Callback<Opt(std::uint64_t payload)>;
  using Scroll = Callback<Opt(float dx, float dy)>;
  using ScrollChain = Callback<std::tuple<Opt, float, float>(float dx, float dy)>;
  using Gesture = Callback<Opt(GesturePhase, float value, float x, float y)>;
  using LayoutBuilder = Callback<View<Msg>(Constraints)>;
  using A11yScroll = Callback<Opt(std::uint32_t node)>;
  using A11yTextEdit = Callback<Opt(const TextEdit&)>;
  using A11yValue = Callback<Opt(std::uint32_t node, double value)>;
  using MemoBuilder = Callback<View<Msg>()>;
};

template <Message Msg>
struct MemoNode {
  std::uint64_t key = 0;
  std::uint64_t input_hash = 0;
  typename Handlers<Msg>::MemoBuilder builder;
};

// Everything a node rarely sets: the fields without messages (`RareData`)
// and the messages and callbacks. Defaults: none, empty, false; cursor None.
template <Message Msg>
struct ViewRare : RareData {
  using H = Handlers<Msg>;

  // Presence is carried by the optional, not by the key: memo(0, 0, f) still marks the node as
  // memoised.
  std::optional<MemoNode<Msg>> memo;

  // Messages.
  Boxed<Msg> on_right_click;
  Boxed<Msg> on_middle_click;
  Boxed<Msg> on_spring_load;
  Boxed<Msg> on_hover_enter;
  Boxed<Msg> on_hover_leave;
  Boxed<Msg> on_double_tap;
  Boxed<Msg> on_long_press;
  // What the node does when an assistive client moves the focus to it,
  // for a node the runtime's focus does not know (no focus key).
  Boxed<Msg> on_a11y_focus;

  // Callbacks.
  typename H::Pointer on_click_at;
  // Shares the signature of on_click_at but is a slot of its own; setting one leaves the other as
  // it was.
  typename H::Pointer on_click_screen;
  typename H::Pointer on_right_click_at;
  typename H::Pointer on_right_click_screen;
  typename H::Pointer on_double_tap_at;
  typename H::Pointer on_long_press_at;
  typename H::Pointer on_pointer_move;
  // The three drag slots differ only in the floats after the phase and are independent:
  // draggable() followed by draggable_at() leaves both set.
  typename H::Drag draggable;
  typename H::DragAt draggable_at;
  typename H::DragFling draggable_fling;
  typename H::Drop on_drop;
  typename H::Scroll on_scroll;
  // Besides the optional message, this callback hands back two floats, which on_scroll has no way
  // to return.
  typename H::ScrollChain on_scroll_chain;
  typename H::Gesture on_scale;
  typename H::Gesture on_rotate;
  typename H::LayoutBuilder layout_builder;
  typename H::A11yScroll a11y_scroll_into_view;
  typename H::A11yTextEdit a11y_text_edit;
  typename H::A11yValue a11y_set_value;
};

// The fields a node keeps once mounted: those without messages and its click
// message, both of which a mounted entry holds too.
template <Message Msg>
struct NodeProps : NodeData {
  // Kept out of ViewRare, so a node whose only message is a plain click needs no rare block.
  Boxed<Msg> on_click;
};

// The full state of a node under construction: what NodeProps carries plus the layout style, the
// subtree and the rare block. View embeds this struct, so the vector names View while that class
// is still incomplete; std::vector allows this as long as View is complete before the vector's
// members are used.
template <Message Msg>
struct ViewFields : NodeProps<Msg> {
  platform::flexlayout::Style style;
  // Held by value, so each parent is the sole owner of its subtree and every level of nesting is
  // another destructor to run; see drop_children.
  std::vector<View<Msg>> children;
  // Null until raro() creates it: code that reads a rare field has to test the pointer first. The
  // unique owner also makes the struct movable but not copyable.
  std::unique_ptr<ViewRare<Msg>> rare;
};

namespace detail {
// Destroys a subtree with an explicit stack, so depth costs no call stack.
template <class V>
void drop_children(std::vector<V>& children) {
  // Each View destructor calls this, and leaves end here without a scan.
  if (children.empty()) return;
  // Children without children of their own are destroyed in place: the
  // common case, and the only one after mounting.
  bool flat = true;
  for (const auto& c : children) flat = flat && c.fields.children.empty();
  if (flat) {
    children.clear();
    return;
  }
  // Taking over the vector's buffer turns the children into the worklist. For a chain A > B > C, A
  // is popped, B is pushed and A dies childless; then B gives up C and dies, then C. No node
  // popped here still has children when its destructor runs.
  std::vector<V> pending = std::move(children);
  children.clear();
  while (!pending.empty()) {
    // Moving the node out before pop_back leaves a childless shell in the vector, so the pop
    // destroys no subtree.
    V last = std::move(pending.back());
    pending.pop_back();
    auto& grand = last.fields.children;
    // `grand` belongs to `last`, not to `pending`, so the reference stays valid when push_back
    // reallocates the worklist.
    for (auto& c : grand) pending.push_back(std::move(c));
    // Only moved-from shells remain here; clearing them leaves `last` without children, and its
    // destructor at the end of this pass takes the early return.
    grand.clear();
  }
}
}  // namespace detail

// One node of the tree, sole owner of everything below it. Most builders end in one of three
// private helpers: own() stores into the node itself, put() stores a value or message in the rare
// block, and cb() wraps a callable for a slot of that block. Only put(), cb() and memo() call
// raro() among the builders, so a node set up with just text, style, children, semantics or own
// fields never allocates it. A named View must be passed through std::move to call a builder, and
// the result must be kept.
template <Message Msg>
class View {
 public:
  using Rare = ViewRare<Msg>;
  using H = Handlers<Msg>;

  ViewFields<Msg> fields;

  View() = default;  // every default
  // The source keeps no children and a null rare block, so its destructor has no subtree to drop.
  View(View&&) noexcept = default;
  // The old children are destroyed before `o` is read, so `o` must be neither this node nor a node
  // inside its subtree.
  View& operator=(View&& o) noexcept {
    detail::drop_children(fields.children);
    fields = std::move(o.fields);
    return *this;
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  // Runs before the members are destroyed, so the vector is empty by the time its own destructor
  // runs.
  ~View() { detail::drop_children(fields.children); }

  // The rare block, created with its defaults on first use.
  Rare& raro() {
    // The block is on the heap and a move of the node passes on only the pointer, so a reference
    // taken here stays good along a chain of builders.
    if (!fields.rare) fields.rare = std::make_unique<Rare>();
    return *fields.rare;
  }

  // ---- own fields ----

  template <class S>
  requires std::constructible_from<std::string, S> View text(S&& s, float size, Color color) && {
    return std::move(*this).text_aligned(std::forward<S>(s), size, color, 1);
  }
  template <class S>
  requires std::constructible_from<std::string, S> View text_aligned(S&& s, float size, Color color,
                                                                     std::uint8_t align) && {
    // Starts from a fresh TextSpec, so a limit set earlier by ellipsis() is lost. Call text()
    // first: text(...).ellipsis(2) keeps two lines, while ellipsis(2).text(...) finds no text to
    // change and then stores the TextSpec defaults.
    TextSpec t;
    t.text = std::string(std::forward<S>(s));
    t.size = size;
    t.color = color;
    t.align = align;
    fields.text = std::move(t);
    return std::move(*this);
  }
  // At most max(n, 1) lines, the last ending in an ellipsis; no text, no change.
  View ellipsis(unsigned n) && {
    if (fields.text) {
      fields.text->max_lines = std::max(n, 1u);
      fields.text->ellipsis = true;
    }
    return std::move(*this);
  }
  // Replaces the children.
  View children(std::vector<View> c) && {
    // `c` is a parameter taken by value, so releasing the old subtree first cannot touch the new
    // one.
    detail::drop_children(fields.children);
    fields.children = std::move(c);
    return std::move(*this);
  }
  View on_click(Msg m) && { return std::move(*this).own(&NodeProps<Msg>::on_click, std::move(m)); }
  template <class F>
  View paint_with(F&& f) && {
    fields.paint_with = make_callback<PainterSig>(std::forward<F>(f));
    return std::move(*this);
  }
  View style(platform::flexlayout::Style s) && {
    // Replaces the whole style; values from an earlier style() call are not merged in.
    fields.style = s;
    return std::move(*this);
  }
  View background(Color c) && { return std::move(*this).own(&NodeProps<Msg>::background, c); }
  View hover_fill(Color c) && { return std::move(*this).own(&NodeProps<Msg>::hover_fill, c); }
  View radius(double r) && { return std::move(*this).own(&NodeProps<Msg>::radius, r); }
  View opacity(float o) && { return std::move(*this).own(&NodeProps<Msg>::opacity, o); }
  View clip(bool on) && { return std::move(*this).own(&NodeProps<Msg>::clip, on); }
  View over_layer(bool on) && { return std::move(*this).own(&NodeProps<Msg>::over_layer, on); }

  // ---- semantics ----

  View role(Role r) && {
    // The first semantic setter creates the spec and the later ones add to it, so role() and the
    // aria_ setters can be chained in any order.
    sem().role = r;
    return std::move(*this);
  }
  View aria_label(std::string_view s) && {
    sem().label.emplace(s);
    return std::move(*this);
  }
  View aria_value(std::string_view s) && {
    sem().value.emplace(s);
    return std::move(*this);
  }
  View aria_description(std::string_view s) && {
    sem().description.emplace(s);
    return std::move(*this);
  }
  View aria_checked(bool on) && {
    // False is stored as well and brings semantics into being, unlike aria_focused(false);
    // aria_selected and aria_invalid work the same way.
    sem().checked = on;
    return std::move(*this);
  }
  // False leaves the node as it is: no semantics are created for it.
  View aria_focused(bool on) && {
    // A later aria_focused(false) does not undo an earlier true.
    if (on) sem().focused = true;
    return std::move(*this);
  }
  View aria_selected(bool on) && {
    sem().selected = on;
    return std::move(*this);
  }
  View aria_invalid(bool on) && {
    sem().invalid = on;
    return std::move(*this);
  }
  View aria_text_selection(TextSelection t) && {
    sem().text_selection = t;
    return std::move(*this);
  }
  View aria_announce(std::uint64_t serial, std::string text) && {
    sem().announce = Announcement{serial, std::move(text)};
    return std::move(*this);
  }

  // ---- rare block: values ----

  View border(double width, Color c) && {
    // The builder takes the width before the colour, Border the colour before the width; the
    // braces swap them.
    return std::move(*this).put(&Rare::border, Border{c, width});
  }
  View shadow(Shadow s) && { return std::move(*this).put(&Rare::shadow, s); }
  View corner_radii(std::array<double, 4> r) && {
    return std::move(*this).put(&Rare::corner_radii, r);
  }
  View gradient(scene::Gradient g) && {
    return std::move(*this).put(&Rare::gradient, std::move(g));
  }
  View gradient_absolute(bool on) && { return std::move(*this).put(&Rare::gradient_absolute, on); }
  View image(scene::ImageBrush b) && { return std::move(*this).put(&Rare::image, std::move(b)); }
  View image_fit(ImageFit f) && { return std::move(*this).put(&Rare::image_fit, f); }
  View filters(std::vector<FilterOp> f) && {
    return std::move(*this).put(&Rare::filters, std::move(f));
  }
  View backdrop_blur(float s) && { return std::move(*this).put(&Rare::backdrop_blur, s); }
  View blend_mode(scene::BlendMode b) && { return std::move(*this).put(&Rare::blend_mode, b); }
  View drop_hover_fill(Color c) && { return std::move(*this).put(&Rare::drop_hover_fill, c); }
  View transform(scene::Affine t) && { return std::move(*this).put(&Rare::transform, t); }
  View translate_frac(Vec2 f) && { return std::move(*this).put(&Rare::translate_frac, f); }
  View transform_origin(TransformOrigin o) && {
    return std::move(*this).put(&Rare::transform_origin, o);
  }
  View sticky(Sticky s) && { return std::move(*this).put(&Rare::sticky, s); }
  View clip_inset(Insets i) && { return std::move(*this).put(&Rare::clip_inset, i); }
  View clip_ellipse(ClipEllipse e) && { return std::move(*this).put(&Rare::clip_ellipse, e); }
  View clip_polygon(ClipPolygon p) && {
    return std::move(*this).put(&Rare::clip_polygon, std::move(p));
  }
  View clip_path(ClipPath p) && { return std::move(*this).put(&Rare::clip_path, std::move(p)); }
  View clip_adjust(Insets i) && { return std::move(*this).put(&Rare::clip_adjust, i); }
  View mask_image(scene::ImageBrush b) && {
    return std::move(*this).put(&Rare::mask_image, std::move(b));
  }
  View mask_layers(std::vector<MaskLayer> l) && {
    return std::move(*this).put(&Rare::mask_layers, std::move(l));
  }
  View mask_placement(MaskPlacement p) && { return std::move(*this).put(&Rare::mask_placement, p); }
  View focus_key(std::uint64_t k) && { return std::move(*this).put(&Rare::focus_key, k); }
  View selectable_key(std::uint64_t k) && { return std::move(*this).put(&Rare::selectable_key, k); }
  View geometry_key(std::uint64_t k) && { return std::move(*this).put(&Rare::geometry_key, k); }
  View repaint_boundary(std::uint64_t k) && {
    return std::move(*this).put(&Rare::repaint_boundary, k);
  }
  View anim(AnimSpec a) && { return std::move(*this).put(&Rare::anim, a); }
  View size_anim(SizeAnimSpec a) && { return std::move(*this).put(&Rare::size_anim, a); }
  View hero(HeroSpec h) && { return std::move(*this).put(&Rare::hero, h); }
  View ripple(RippleSpec r) && { return std::move(*this).put(&Rare::ripple, r); }
  View drag_payload(std::uint64_t p) && { return std::move(*this).put(&Rare::drag_payload, p); }
  View shared_payload(std::shared_ptr<const CargaArrastre> p) && {
    return std::move(*this).put(&Rare::shared_payload, std::move(p));
  }
  View intrinsic_size(float w, float h) && {
    return std::move(*this).put(&Rare::intrinsic_size, std::array<float, 2>{w, h});
  }
  View a11y_tree(std::shared_ptr<const ArbolAccesible> t) && {
    return std::move(*this).put(&Rare::a11y_tree, std::move(t));
  }
  View a11y_model_tree(std::uint64_t key) && {
    return std::move(*this).put(&Rare::a11y_model_tree, key);
  }
  View alt_text(std::string s) && { return std::move(*this).put(&Rare::alt_text, std::move(s)); }
  View cursor(CursorKind k) && { return std::move(*this).put(&Rare::cursor, k); }
  View double_tap_delays_click(bool on) && {
    return std::move(*this).put(&Rare::double_tap_delays_click, on);
  }

  // ---- rare block: messages ----

  View on_right_click(Msg m) && {
    return std::move(*this).put(&Rare::on_right_click, std::move(m));
  }
  View on_middle_click(Msg m) && {
    return std::move(*this).put(&Rare::on_middle_click, std::move(m));
  }
  View on_spring_load(Msg m) && {
    return std::move(*this).put(&Rare::on_spring_load, std::move(m));
  }
  View on_hover_enter(Msg m) && {
    return std::move(*this).put(&Rare::on_hover_enter, std::move(m));
  }
  View on_hover_leave(Msg m) && {
    return std::move(*this).put(&Rare::on_hover_leave, std::move(m));
  }
  View on_double_tap(Msg m) && { return std::move(*this).put(&Rare::on_double_tap, std::move(m)); }
  View on_long_press(Msg m) && { return std::move(*this).put(&Rare::on_long_press, std::move(m)); }
  View on_a11y_focus(Msg m) && { return std::move(*this).put(&Rare::on_a11y_focus, std::move(m)); }

  // ---- rare block: callbacks, one shared pointer per call ----

  template <class F>
  View paint_over(F&& f) && {
    // ViewRare declares no slot of this name: it is inherited from RareData, and cb() still
    // reaches it because it deduces the class that declares the member.
    return std::move(*this).cb(&Rare::paint_over, std::forward<F>(f));
  }
  template <class F>
  View gpu_painter(F&& f) && {
    return std::move(*this).cb(&Rare::gpu_painter, std::forward<F>(f));
  }
  template <class F>
  View on_click_at(F&& f) && {
    return std::move(*this).cb(&Rare::on_click_at, std::forward<F>(f));
  }
  template <class F>
  View on_click_screen(F&& f) && {
    return std::move(*this).cb(&Rare::on_click_screen, std::forward<F>(f));
  }
  template <class F>
  View on_right_click_at(F&& f) && {
    return std::move(*this).cb(&Rare::on_right_click_at, std::forward<F>(f));
  }
  template <class F>
  View on_right_click_screen(F&& f) && {
    return std::move(*this).cb(&Rare::on_right_click_screen, std::forward<F>(f));
  }
  template <class F>
  View on_double_tap_at(F&& f) && {
    return std::move(*this).cb(&Rare::on_double_tap_at, std::forward<F>(f));
  }
  template <class F>
  View on_long_press_at(F&& f) && {
    return std::move(*this).cb(&Rare::on_long_press_at, std::forward<F>(f));
  }
  template <class F>
  View on_pointer_move(F&& f) && {
    return std::move(*this).cb(&Rare::on_pointer_move, std::forward<F>(f));
  }
  template <class F>
  View draggable(F&& f) && {
    return std::move(*this).cb(&Rare::draggable, std::forward<F>(f));
  }
  template <class F>
  View draggable_at(F&& f) && {
    return std::move(*this).cb(&Rare::draggable_at, std::forward<F>(f));
  }
  template <class F>
  View draggable_fling(F&& f) && {
    return std::move(*this).cb(&Rare::draggable_fling, std::forward<F>(f));
  }
  template <class F>
  View on_drop(F&& f) && {
    return std::move(*this).cb(&Rare::on_drop, std::forward<F>(f));
  }
  template <class F>
  View on_scroll(F&& f) && {
    return std::move(*this).cb(&Rare::on_scroll, std::forward<F>(f));
  }
  template <class F>
  View on_scroll_chain(F&& f) && {
    return std::move(*this).cb(&Rare::on_scroll_chain, std::forward<F>(f));
  }
  template <class F>
  View on_scale(F&& f) && {
    return std::move(*this).cb(&Rare::on_scale, std::forward<F>(f));
  }
  template <class F>
  View on_rotate(F&& f) && {
    return std::move(*this).cb(&Rare::on_rotate, std::forward<F>(f));
  }
  template <class F>
  View layout_builder(F&& f) && {
    return std::move(*this).cb(&Rare::layout_builder, std::forward<F>(f));
  }
  template <class F>
  View a11y_scroll_into_view(F&& f) && {
    return std::move(*this).cb(&Rare::a11y_scroll_into_view, std::forward<F>(f));
  }
  template <class F>
  View a11y_text_edit(F&& f) && {
    return std::move(*this).cb(&Rare::a11y_text_edit, std::forward<F>(f));
  }
  // What an assistive client's request for another number becomes: `node`
  // is the index of a slider in the subtree this node published, or
  // `kOwnNode` for the node's own range.
  template <class F>
  View a11y_set_value(F&& f) && {
    return std::move(*this).cb(&Rare::a11y_set_value, std::forward<F>(f));
  }
  // A memoised subtree: `builder` makes it when `input_hash` or the node's
  // laid-out size changes.
  template <class F>
  View memo(std::uint64_t key, std::uint64_t input_hash, F&& builder) && {
    // Assigned as one aggregate, so a second memo() replaces the key, the hash and the builder
    // together and a builder is never paired with the hash of another call.
    raro().memo = MemoNode<Msg>{key, input_hash, make_callback<View()>(std::forward<F>(builder))};
    return std::move(*this);
  }

 private:
  // C is deduced as the class that declares the member: &NodeProps<Msg>::background points to a
  // member of a base of NodeProps, on_click to one of NodeProps itself. ViewFields derives from
  // both, so `.*` applies to either. The returned View is move-constructed from this node, which
  // is left without children.
  template <class T, class C, class V>
  View own(T C::*field, V&& value) && {
    fields.*field = std::forward<V>(value);
    return std::move(*this);
  }
  // Works like own(), but raro() creates the block if needed, so storing a value equal to the
  // default, such as gradient_absolute(false), also costs an allocation on a node that had none.
  template <class T, class C, class V>
  View put(T C::*field, V&& value) && {
    raro().*field = std::forward<V>(value);
    return std::move(*this);
  }
  // The slot supplies Sig, not the callable: for on_drop it is Opt(std::uint64_t), and
  // make_callback wraps `f` for that signature. A second call on the same slot replaces the first
  // handler.
  template <class Sig, class C, class F>
  View cb(Callback<Sig> C::*slot, F&& f) && {
    raro().*slot = make_callback<Sig>(std::forward<F>(f));
    return std::move(*this);
  }
  // The one route by which the builders create semantics; a node that calls no semantic setter
  // stays without them.
  SemanticsSpec& sem() {
    if (!fields.semantics) fields.semantics.emplace();
    return *fields.semantics;
  }
};

}  // namespace mirvane::view
