/*
 * Converts the input value types to and from JSON. Writing builds a tree straight from the value.
 * Reading starts in read_text, which checks depth and syntax in a first pass, builds the tree in a
 * second and hands it to read_json, where the target type selects a `read` overload. The readers
 * of one call share a Reader, whose path grows as they descend and shrinks as they return, so an
 * error names the place it arose. The first failure ends the read and comes back as a ReadError.
 */
#include "mirvane/input/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "mirvane/input/overload_p.hpp"
#include "platform/json_reading/tree.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::input {

using nlohmann::json;
using platform::Err;
using platform::Result;
using Kind = ReadError::Kind;

// An error at the root has an empty path and so no "at" prefix. A null `shift` inside a key event
// gives "at /modifiers/shift: invalid type: null, expected a boolean".
std::string ReadError::texto() const {
  std::string s;
  if (!path.empty()) s += "at " + path + ": ";
  switch (kind) {
    case Kind::Syntax:
      s += "invalid JSON: " + found;
      break;
    case Kind::Depth:
      s += "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      break;
    case Kind::Shape:
      s += "invalid type: " + found + ", expected " + expected;
      break;
    case Kind::Name:
      s += "unknown name `" + found + "` in " + within + ", expected " + expected;
      break;
    case Kind::Missing:
      s += "missing field `" + found + "` in " + within;
      break;
    case Kind::Value:
      s += "invalid value: " + found + ", expected " + expected;
      break;
  }
  return s;
}

namespace {

// These tables are used in both directions: write_json indexes them by the enum's numeric value
// and read_name casts the found index back. Their order must therefore match the enumerators, or
// names would silently map to other values.
constexpr std::array<std::string_view, 2> kKeyStates = {"Pressed", "Released"};
constexpr std::array<std::string_view, 2> kSources = {"Raton", "Touchpad"};
constexpr std::array<std::string_view, 2> kDirections = {"Clasico", "Natural"};

// Outside text quoted into an error: bounded, and with control bytes escaped so that
// a message stays on one line.
std::string quote(std::string_view s, std::size_t max = 32) {
  // The limit applies to the input, before escaping, so the result can be longer than `max`: one
  // control byte becomes six characters.
  const std::string_view shown = platform::utf8::prefix(s, max);
  std::string out;
  for (char c : shown) {
    // Plain char may be signed; without the cast, the bytes of a non-ASCII character would be
    // negative and pass for control bytes.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  if (shown.size() < s.size()) out += "...";
  return out;
}

// Gives the shortest text that reads back as the same double. That takes at most 24 characters, so
// the buffer suffices.
std::string number(double d) {
  std::array<char, 32> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d);
  return ec == std::errc() ? std::string(buf.data(), end) : std::string("?");
}

// What a value is, for "invalid type: <this>, expected …".
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + number(v.get<double>()) + "`";
    case json::value_t::string:
      return "string \"" + quote(v.get_ref<const std::string&>()) + "\"";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "bytes";
    case json::value_t::discarded:
      return "nothing";
  }
  return "nothing";
}

// The reading position: the JSON pointer of the value being read.
class Reader {
 public:
  // Extends the path by one step for the length of a scope. Segments must end in the reverse order
  // of their creation, which nested scopes ensure, because each cuts the path back to the length
  // it found. Names are appended unescaped; callers pass only field names, variant names already
  // matched against a list, and array indexes, none of which contain a slash or tilde.
  class Segment {
   public:
    // The length is taken before the body appends, so it marks the parent's path.
    Segment(Reader& l, std::string_view segment) : reader_(l), length_(l.path_.size()) {
      reader_.path_ += '/';
      reader_.path_ += segment;
    }
    ~Segment() { reader_.path_.resize(length_); }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

   private:
    Reader& reader_;
    std::size_t length_;
  };

  // The path is copied into the error, which keeps it intact when the enclosing Segments shorten
  // the original on the way out.
  ReadError error(Kind kind, std::string expected, std::string found,
                  std::string within = {}) const {
    return {kind, path_, std::move(expected), std::move(found), std::move(within)};
  }
  ReadError shape(const json& v, std::string_view expected) const {
    return error(Kind::Shape, std::string(expected), describe(v));
  }

 private:
  std::string path_;
};

template <class T>
using R = Result<T, ReadError>;

// The index of `name` in `names`, or an unknown-name error.
R<std::size_t> index_of(const Reader& l, std::string_view name,
                        std::span<const std::string_view> names, std::string_view within) {
  // The match is exact, including case. The position matters as much as the match, since callers
  // cast it to an enum or branch on it.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return Err(l.error(Kind::Name, "variant identifier", quote(name), std::string(within)));
}

// A value written as its name.
template <class E>
R<E> read_name(const Reader& l, const json& v, std::span<const std::string_view> names,
               std::string_view within) {
  // `within` serves here as the expected type, as in "expected enum KeyState".
  if (!v.is_string()) return Err(l.shape(v, within));
  PLATFORM_TRY(std::size_t i, index_of(l, v.get_ref<const std::string&>(), names, within));
  return static_cast<E>(i);
}

// Nothing is coerced: 0, 1 and the string "true" are all refused.
R<bool> read_bool(const Reader& l, const json& v) {
  if (!v.is_boolean()) return Err(l.shape(v, "a boolean"));
  return v.get<bool>();
}

R<std::string> read_string(const Reader& l, const json& v) {
  if (!v.is_string()) return Err(l.shape(v, "a string"));
  const auto& s = v.get_ref<const std::string&>();
  // The limit counts bytes, not characters. The error gives the size instead of quoting the text.
  if (s.size() > kMaxJsonText)
    return Err(l.error(Kind::Value,
                       "a string of at most " + std::to_string(kMaxJsonText) + " bytes",
                       "string of " + std::to_string(s.size()) + " bytes"));
  return s;
}

// Accepts a non-negative integer in either of the library's two integer forms. Parsed text without
// a minus sign is stored as unsigned, while a tree built in code from an int holds a signed
// number, so 5 may arrive as either. -1 is an invalid value; 2.0 is stored as floating point and
// is an invalid type.
R<std::size_t> read_unsigned(const Reader& l, const json& v) {
  constexpr auto kLimit = std::numeric_limits<std::size_t>::max();
  // Tested first because is_number_integer is also true for unsigned values, and a large one would
  // not survive the signed read.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // This bound matters only where size_t is narrower than 64 bits.
    if (u <= kLimit) return static_cast<std::size_t>(u);
  } else if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i >= 0 && static_cast<std::uint64_t>(i) <= kLimit) return static_cast<std::size_t>(i);
  } else {
    return Err(l.shape(v, "an unsigned integer"));
  }
  return Err(l.error(Kind::Value, "an unsigned integer", describe(v)));
}

R<float> read_float(const Reader& l, const json& v) {
  if (!v.is_number()) return Err(l.shape(v, "a 32-bit float"));
  const double d = v.get<double>();
  // Checked before the cast, since converting a double beyond float's range is undefined. 1e39 is
  // refused, the largest float being about 3.4e38; integers are accepted and lose precision only
  // by rounding.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    return Err(l.error(Kind::Value, "a finite 32-bit float", describe(v)));
  return static_cast<float>(d);
}

// An object with exactly the members `fields` (those read with `if_present` may be
// left out or null). Its members are read with `read(name, value)`.
class Object {
 public:
  // Refuses unknown members before any member is read, so a misspelt field is reported as an
  // unknown name and not as a missing one. Absent fields are not noticed here; that is left to
  // `required`.
  static R<Object> open(const Reader& l, const json& v, std::string_view within,
                        std::span<const std::string_view> fields) {
    if (!v.is_object()) return Err(l.shape(v, within));
    for (auto it = v.begin(); it != v.end(); ++it) {
      bool known = false;
      for (std::string_view c : fields) known = known || c == it.key();
      if (!known)
        return Err(l.error(Kind::Name, "field identifier", quote(it.key()), std::string(within)));
    }
    return Object(v, within);
  }

  // The member's value, or an error when it is left out.
  R<const json*> required(const Reader& l, std::string_view field) const {
    // A null member counts as present, so it reaches the typed reader and fails there as an
    // invalid type.
    const auto it = v_.find(field);
    if (it == v_.end())
      return Err(l.error(Kind::Missing, "", std::string(field), std::string(within_)));
    return &*it;
  }
  // The member's value, or nullptr when it is left out or null.
  const json* if_present(std::string_view field) const {
    // Null and absent give the same result, which lets the null that write_json puts for an empty
    // optional read back as empty.
    const auto it = v_.find(field);
    return it == v_.end() || it->is_null() ? nullptr : &*it;
  }

 private:
  Object(const json& v, std::string_view within) : v_(v), within_(within) {}
  // Both members only refer to their source, so the tree and the type name must outlive the
  // Object.
  const json& v_;
  std::string_view within_;
};

// Reads a required member with `read(reader, value)`, the path extended by its name.
template <class F>
auto member(Reader& l, const Object& o, std::string_view field, F&& read)
    -> decltype(read(l, std::declval<const json&>())) {
  // Looked up before the Segment exists, so a missing field is reported at the path of the object
  // that lacks it, while a bad value is reported at its own path. A root key event without
  // `repeat` gives "missing field `repeat` in struct KeyEvent".
  PLATFORM_TRY(const json* v, o.required(l, field));
  Reader::Segment t(l, field);
  return read(l, *v);
}

// An externally tagged variant written as a one-member object: the member's name and
// value, or an error naming the enum.
R<std::pair<std::string_view, const json*>> tag(const Reader& l, const json& v,
                                                std::string_view within) {
  // The size test also guards begin(), which could not be dereferenced for an empty object. The
  // returned name and pointer refer into the tree and hold only while it lives.
  if (!v.is_object() || v.size() != 1) return Err(l.shape(v, within));
  const auto it = v.begin();
  return std::pair<std::string_view, const json*>{it.key(), &it.value()};
}

// Typed readers, one per type.

R<NamedKey> read(Reader& l, const json& v, NamedKey*) {
  // The names come from the same name() that write_json uses, so reading and writing cannot drift
  // apart. This relies on the keys being numbered from 0 to kNamedKeyCount - 1.
  std::array<std::string_view, kNamedKeyCount> names{};
  for (std::size_t i = 0; i < kNamedKeyCount; ++i) names[i] = name(static_cast<NamedKey>(i));
  return read_name<NamedKey>(l, v, names, "enum NamedKey");
}

// The last parameter of each `read` is never used; its type alone selects the overload, because
// C++ cannot overload on the return type.
R<KeyState> read(Reader& l, const json& v, KeyState*) {
  return read_name<KeyState>(l, v, kKeyStates, "enum KeyState");
}

R<FuenteRueda> read(Reader& l, const json& v, FuenteRueda*) {
  return read_name<FuenteRueda>(l, v, kSources, "enum FuenteRueda");
}

// The name is read as the inner Value enum, then wrapped in the class.
R<SentidoRueda> read(Reader& l, const json& v, SentidoRueda*) {
  PLATFORM_TRY(auto s, read_name<SentidoRueda::Value>(l, v, kDirections, "enum SentidoRueda"));
  return SentidoRueda(s);
}

R<Key> read(Reader& l, const json& v, Key*) {
  constexpr std::string_view kType = "enum Key";
  constexpr std::array<std::string_view, 2> kVariants = {"Named", "Character"};
  PLATFORM_TRY(auto e, tag(l, v, kType));
  PLATFORM_TRY(std::size_t i, index_of(l, e.first, kVariants, kType));
  // The path is extended only once the name is known to be valid, so an unknown variant is
  // reported at the enclosing value and a bad payload under the variant's name.
  Reader::Segment t(l, e.first);
  if (i == 0) {
    PLATFORM_TRY(NamedKey k, read(l, *e.second, static_cast<NamedKey*>(nullptr)));
    return Key(k);
  }
  PLATFORM_TRY(std::string s, read_string(l, *e.second));
  return Key(Key::Character{std::move(s)});
}

// All four flags are required: an absent one is an error, not false.
R<Modifiers> read(Reader& l, const json& v, Modifiers*) {
  constexpr std::array<std::string_view, 4> kFields = {"shift", "ctrl", "alt", "meta"};
  PLATFORM_TRY(Object o, Object::open(l, v, "struct Modifiers", kFields));
  Modifiers m;
  PLATFORM_TRY(m.shift, member(l, o, "shift", read_bool));
  PLATFORM_TRY(m.ctrl, member(l, o, "ctrl", read_bool));
  PLATFORM_TRY(m.alt, member(l, o, "alt", read_bool));
  PLATFORM_TRY(m.meta, member(l, o, "meta", read_bool));
  return m;
}

// Wraps the overloaded `read` in a lambda, since an overloaded name cannot be deduced as the
// function argument of `member`.
template <class T>
auto reader_of() {
  return [](Reader& l, const json& v) { return read(l, v, static_cast<T*>(nullptr)); };
}

R<KeyEvent> read(Reader& l, const json& v, KeyEvent*) {
  constexpr std::array<std::string_view, 5> kFields = {"key", "text", "modifiers", "state",
                                                       "repeat"};
  PLATFORM_TRY(Object o, Object::open(l, v, "struct KeyEvent", kFields));
  KeyEvent e;
  PLATFORM_TRY(e.key, member(l, o, "key", reader_of<Key>()));
  // The only optional field. An empty string is still a value: it sets e.text, whereas null or
  // absence leaves it untouched.
  if (const json* t = o.if_present("text")) {
    Reader::Segment segment(l, "text");
    PLATFORM_TRY(e.text, read_string(l, *t));
  }
  PLATFORM_TRY(e.modifiers, member(l, o, "modifiers", reader_of<Modifiers>()));
  PLATFORM_TRY(e.state, member(l, o, "state", reader_of<KeyState>()));
  PLATFORM_TRY(e.repeat, member(l, o, "repeat", read_bool));
  return e;
}

R<ImeEvent::Preedit> read_preedit(Reader& l, const json& v) {
  constexpr std::string_view kType = "struct variant ImeEvent::Preedit";
  constexpr std::array<std::string_view, 2> kFields = {"text", "cursor"};
  PLATFORM_TRY(Object o, Object::open(l, v, kType, kFields));
  ImeEvent::Preedit p;
  PLATFORM_TRY(p.text, member(l, o, "text", read_string));
  if (const json* c = o.if_present("cursor")) {
    Reader::Segment segment(l, "cursor");
    // The size is checked before the elements are indexed below.
    if (!c->is_array() || c->size() != 2)
      return Err(l.shape(*c, "an optional pair of unsigned offsets"));
    std::array<std::size_t, 2> offsets{};
    for (std::size_t i = 0; i < 2; ++i) {
      // Array positions join the path like field names. For the cursor [3, -1] in a Preedit event
      // the error reads "at /Preedit/cursor/1: invalid value: integer `-1`, expected an unsigned
      // integer".
      Reader::Segment item(l, i == 0 ? "0" : "1");
      PLATFORM_TRY(offsets[i], read_unsigned(l, (*c)[i]));
    }
    // Neither the order of the offsets nor their fit in the text is checked here, so the pair (9,
    // 2) passes.
    p.cursor = std::pair{offsets[0], offsets[1]};
  }
  return p;
}

R<ImeEvent> read(Reader& l, const json& v, ImeEvent*) {
  constexpr std::string_view kType = "enum ImeEvent";
  constexpr std::array<std::string_view, 4> kVariants = {"Enabled", "Preedit", "Commit",
                                                         "Disabled"};
  // Variants without data are written as bare strings and the others as one-member objects. Each
  // form looks the name up first, so an unknown name is reported as such, and a known name in the
  // wrong form as an invalid type.
  if (v.is_string()) {
    PLATFORM_TRY(std::size_t i, index_of(l, v.get_ref<const std::string&>(), kVariants, kType));
    if (i == 0) return ImeEvent(ImeEvent::Enabled{});
    if (i == 3) return ImeEvent(ImeEvent::Disabled{});
    return Err(l.shape(v, kType));  // a variant with data, given without it
  }
  PLATFORM_TRY(auto e, tag(l, v, kType));
  PLATFORM_TRY(std::size_t i, index_of(l, e.first, kVariants, kType));
  if (i == 0 || i == 3) return Err(l.shape(v, kType));  // unit variants are bare names
  Reader::Segment t(l, e.first);
  if (i == 1) {
    PLATFORM_TRY(auto p, read_preedit(l, *e.second));
    return ImeEvent(std::move(p));
  }
  PLATFORM_TRY(std::string s, read_string(l, *e.second));
  return ImeEvent(ImeEvent::Commit{std::move(s)});
}

// All three fields are required, and whole numbers serve for dx and dy too.
R<WheelDelta> read(Reader& l, const json& v, WheelDelta*) {
  constexpr std::array<std::string_view, 3> kFields = {"dx", "dy", "fuente"};
  PLATFORM_TRY(Object o, Object::open(l, v, "struct WheelDelta", kFields));
  WheelDelta w;
  PLATFORM_TRY(w.dx, member(l, o, "dx", read_float));
  PLATFORM_TRY(w.dy, member(l, o, "dy", read_float));
  PLATFORM_TRY(w.fuente, member(l, o, "fuente", reader_of<FuenteRueda>()));
  return w;
}

R<PoliticaRueda> read(Reader& l, const json& v, PoliticaRueda*) {
  constexpr std::array<std::string_view, 2> kFields = {"raton_natural", "touchpad_natural"};
  PLATFORM_TRY(Object o, Object::open(l, v, "struct PoliticaRueda", kFields));
  PoliticaRueda p;
  PLATFORM_TRY(p.raton_natural, member(l, o, "raton_natural", read_bool));
  PLATFORM_TRY(p.touchpad_natural, member(l, o, "touchpad_natural", read_bool));
  return p;
}

// Takes the same two forms as ImeEvent: "Siguiente" as a bare name, but {"Ir": 2} with its index.
// The index has no upper bound here, as the row's length is unknown; destino_diente clamps it.
R<MovimientoDiente> read(Reader& l, const json& v, MovimientoDiente*) {
  constexpr std::string_view kType = "enum MovimientoDiente";
  constexpr std::array<std::string_view, 4> kVariants = {"Siguiente", "Anterior", "Ir", "Ultimo"};
  if (v.is_string()) {
    PLATFORM_TRY(std::size_t i, index_of(l, v.get_ref<const std::string&>(), kVariants, kType));
    if (i == 0) return MovimientoDiente(MovimientoDiente::Siguiente{});
    if (i == 1) return MovimientoDiente(MovimientoDiente::Anterior{});
    if (i == 3) return MovimientoDiente(MovimientoDiente::Ultimo{});
    return Err(l.shape(v, kType));  // Ir without its index
  }
  PLATFORM_TRY(auto e, tag(l, v, kType));
  PLATFORM_TRY(std::size_t i, index_of(l, e.first, kVariants, kType));
  if (i != 2) return Err(l.shape(v, kType));  // unit variants are bare names
  Reader::Segment t(l, e.first);
  PLATFORM_TRY(std::size_t n, read_unsigned(l, *e.second));
  return MovimientoDiente(MovimientoDiente::Ir{n});
}

// Checks nesting depth and syntax without building anything, so that hostile text
// is refused before a value tree exists.
class DepthGuard : public nlohmann::json_sax<json> {
 public:
  // Returning true tells the parser to go on, false to stop. Scalars never change the depth, so
  // they just pass.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // Keeps the message and position for read_text to report, then stops the parse.
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    syntax_error = ex.what();
    bytes_read = position;
    return false;
  }

  // Tells the two failures apart, since sax_parse returns false for both.
  bool too_deep = false;
  std::string syntax_error;
  std::size_t bytes_read = 0;

 private:
  bool enter() {
    // Counts before comparing: exactly kMaxJsonDepth nested containers pass, and opening one more
    // stops the parse.
    if (++level_ > kMaxJsonDepth) too_deep = true;
    return !too_deep;
  }
  bool leave() {
    // Cannot go below zero, because the parser reports an end only for a container whose start was
    // accepted.
    --level_;
    return true;
  }
  std::size_t level_ = 0;
};

}  // namespace

// The writers produce the forms that the `read` overloads accept; a change to a name or form must
// be made on both sides.
nlohmann::json write_json(NamedKey v) { return name(v); }
nlohmann::json write_json(KeyState v) { return kKeyStates[static_cast<std::size_t>(v)]; }
nlohmann::json write_json(FuenteRueda v) { return kSources[static_cast<std::size_t>(v)]; }
nlohmann::json write_json(SentidoRueda v) {
  // Two casts are needed: the class converts to its Value, and the Value to an index.
  return kDirections[static_cast<std::size_t>(static_cast<SentidoRueda::Value>(v))];
}

nlohmann::json write_json(const Key& v) {
  return std::visit(detail::Overload{
                        [](const Key::Named& n) {
                          // The library takes a braced list of pairs that each begin with a string
                          // as an object, so this yields an object with the single member "Named".
                          return json{{"Named", name(n.key)}};
                        },
                        [](const Key::Character& c) {
                          return json{{"Character", c.text}};
                        },
                    },
                    v.variant());
}

nlohmann::json write_json(const Modifiers& v) {
  return {{"shift", v.shift}, {"ctrl", v.ctrl}, {"alt", v.alt}, {"meta", v.meta}};
}

nlohmann::json write_json(const KeyEvent& v) {
  // An absent text is written as null rather than left out, so the object has the same five
  // members each time.
  return {{"key", write_json(v.key)},
          {"text", v.text ? json(*v.text) : json(nullptr)},
          {"modifiers", write_json(v.modifiers)},
          {"state", write_json(v.state)},
          {"repeat", v.repeat}};
}

nlohmann::json write_json(const ImeEvent& v) {
  return std::visit(
      detail::Overload{
          [](const ImeEvent::Enabled&) { return json("Enabled"); },
          [](const ImeEvent::Preedit& p) {
            // Building the pair with json::array makes it an array whatever its contents; null
            // stands for no cursor.
            json cursor =
                p.cursor ? json::array({p.cursor->first, p.cursor->second}) : json(nullptr);
            return json{{"Preedit", {{"text", p.text}, {"cursor", std::move(cursor)}}}};
          },
          [](const ImeEvent::Commit& c) {
            return json{{"Commit", c.text}};
          },
          [](const ImeEvent::Disabled&) { return json("Disabled"); },
      },
      v.variant());
}

nlohmann::json write_json(const WheelDelta& v) {
  return {{"dx", v.dx}, {"dy", v.dy}, {"fuente", write_json(v.fuente)}};
}

nlohmann::json write_json(const PoliticaRueda& v) {
  return {{"raton_natural", v.raton_natural}, {"touchpad_natural", v.touchpad_natural}};
}

nlohmann::json write_json(const MovimientoDiente& v) {
  return std::visit(detail::Overload{
                        [](MovimientoDiente::Siguiente) { return json("Siguiente"); },
                        [](MovimientoDiente::Anterior) { return json("Anterior"); },
                        [](MovimientoDiente::Ir to) {
                          // The only step with data, and so the only one written as an object:
                          // index 2 gives {"Ir":2}.
                          return json{{"Ir", to.index}};
                        },
                        [](MovimientoDiente::Ultimo) { return json("Ultimo"); },
                    },
                    v.variant());
}

template <class T>
platform::Result<T, ReadError> read_json(const nlohmann::json& value) {
  // Each call starts with an empty path, so error paths are relative to the value passed in, even
  // when it is part of a larger tree.
  Reader l;
  return read(l, value, static_cast<T*>(nullptr));
}

template <class T>
platform::Result<T, ReadError> read_text(std::string_view bytes) {
  // The library would stop at a NUL and read what came before it as the whole text.
  const platform::json_reading::NulFreeText sin_nul(bytes);
  const std::string_view text = sin_nul.text();
  DepthGuard guard;
  // The parse is strict by default, so anything but whitespace after the first value is a syntax
  // error.
  if (!json::sax_parse(text.begin(), text.end(), &guard)) {
    // Must be asked first: a stop for depth does not go through parse_error, so syntax_error would
    // be empty here.
    if (guard.too_deep) return Err(ReadError{Kind::Depth, "", "", "", ""});
    return Err(ReadError{Kind::Syntax, "", "",
                         quote(sin_nul.message(guard.syntax_error, guard.bytes_read), 240), ""});
  }
  // The last argument turns exceptions off; a failure would give a discarded value, which is
  // tested next.
  const json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded())  // the check above passed: cannot happen, but never read it
    return Err(ReadError{Kind::Syntax, "", "", "unreadable", ""});
  return read_json<T>(value);
}

// The templates are defined in this source file, so other files can link only against the
// instances made here. A new type needs its `read` overload above and a line in this list.
#define MIRVANE_INPUT_READ(T)                                                  \
  template platform::Result<T, ReadError> read_json<T>(const nlohmann::json&); \
  template platform::Result<T, ReadError> read_text<T>(std::string_view);
MIRVANE_INPUT_READ(NamedKey)
MIRVANE_INPUT_READ(KeyState)
MIRVANE_INPUT_READ(Key)
MIRVANE_INPUT_READ(Modifiers)
MIRVANE_INPUT_READ(KeyEvent)
MIRVANE_INPUT_READ(ImeEvent)
MIRVANE_INPUT_READ(WheelDelta)
MIRVANE_INPUT_READ(FuenteRueda)
MIRVANE_INPUT_READ(SentidoRueda)
MIRVANE_INPUT_READ(PoliticaRueda)
MIRVANE_INPUT_READ(MovimientoDiente)
#undef MIRVANE_INPUT_READ

}  // namespace mirvane::input
