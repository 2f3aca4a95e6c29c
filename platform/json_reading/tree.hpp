// The two trees the record readers walk: a value tree (nlohmann::json, one value per
// key) and the document tree parsed from text over nlohmann's SAX interface, which
// keeps object members in document order with their repeats, so that a reader can
// refuse a repeated key, and bounds the nesting so that hostile text cannot exhaust
// the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_reading/error.hpp"
#include "platform/result/result.hpp"

namespace platform::json_reading {

enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object, Bytes };

struct Member;

struct Node {
  Kind kind = Kind::Null;
  bool flag = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  std::string s;
  std::vector<Node> elements;
  std::vector<Member> members;
  // Bytes of the text the parser had read when it met this value (just past a scalar,
  // past the opening bracket of an array or object): where an error about it points.
  std::size_t offset = 0;
};

struct Member {
  std::string key;
  Node value;
};

// Deepest nesting of arrays and objects accepted from text.
inline constexpr std::size_t kMaxDepth = 127;

// Whether a parse error names its position in the text: the library's own errors always
// do; with `Yes`, the reader's (nesting too deep) get the suffix of `position` too.
enum class Located { No, Yes };

// Parses one JSON value; only white space may follow it. A leading byte-order mark is
// refused, as is invalid UTF-8 in strings.
platform::Result<Node, JsonError> parse_node(std::string_view bytes, Located located = Located::No);

// " at line L column C" for the number of bytes read from the text: lines counted from
// 1 at LF, C the column in bytes of the last byte read (1 at the start of a line).
std::string position(std::string_view text, std::size_t byte);

// The parse error of a text that starts with a byte-order mark.
JsonError error_bom();
bool starts_with_bom(std::string_view bytes);

// A message of the library as a display text: its "[json.exception.parse_error.101] "
// tag dropped, each byte that is not UTF-8 written as \xNN.
std::string without_tag(std::string message);

// The text as the library is given it. Its lexer takes a NUL byte for the end of the
// input, so that "1" followed by a NUL and anything at all would read as 1: each NUL is
// handed over as another control byte, which the library refuses wherever it stands, and
// an error met at the first one names the NUL again.
class NulFreeText {
 public:
  explicit NulFreeText(std::string_view bytes);
  NulFreeText(const NulFreeText&) = delete;
  NulFreeText& operator=(const NulFreeText&) = delete;

  std::string_view text() const { return text_; }
  // The library's message (its tag dropped) of an error after `bytes_read` bytes.
  std::string message(std::string message, std::size_t bytes_read) const;

 private:
  std::string copy_;  // only when the text holds a NUL
  std::string_view text_;
  std::size_t first_nul_;
};

using Status = platform::Result<void, JsonError>;

// Read-only view of a value tree node.
class JsonView {
 public:
  static constexpr bool kFromText = false;
  explicit JsonView(const nlohmann::json& j) : j_(&j) {}

  Kind kind() const {
    using V = nlohmann::json::value_t;
    switch (j_->type()) {
      case V::boolean:
        return Kind::Bool;
      case V::number_unsigned:
        return Kind::Unsigned;
      case V::number_integer:
        return j_->get<std::int64_t>() >= 0 ? Kind::Unsigned : Kind::Negative;
      case V::number_float:
        return Kind::Float;
      case V::string:
        return Kind::String;
      case V::array:
        return Kind::Array;
      case V::object:
        return Kind::Object;
      case V::binary:
        return Kind::Bytes;
      case V::null:
      case V::discarded:
        break;
    }
    return Kind::Null;
  }
  bool flag() const { return j_->get<bool>(); }
  std::uint64_t u() const {
    return j_->is_number_unsigned() ? j_->get<std::uint64_t>()
                                    : static_cast<std::uint64_t>(j_->get<std::int64_t>());
  }
  std::int64_t i() const { return j_->get<std::int64_t>(); }
  double f() const { return j_->get<double>(); }
  std::string_view s() const { return j_->get_ref<const std::string&>(); }
  std::size_t size() const { return j_->size(); }
  JsonView element(std::size_t k) const { return JsonView((*j_)[k]); }
  // A value tree has no text to point into.
  JsonError locate(JsonError e) const { return e; }

  template <class F>
  Status each_member(F&& f) const {
    for (const auto& [k, v] : j_->get_ref<const nlohmann::json::object_t&>()) {
      Status e = f(std::string_view(k), JsonView(v));
      if (!e) return e;
    }
    return {};
  }

 private:
  const nlohmann::json* j_;
};

// Read-only view of a document tree node. Given the text the tree was parsed from,
// `locate` adds the node's position to an error found in it; without, errors stay bare.
class NodeView {
 public:
  static constexpr bool kFromText = true;
  explicit NodeView(const Node& n) : n_(&n) {}
  NodeView(const Node& n, std::string_view source) : n_(&n), source_(source), locate_(true) {}

  Kind kind() const { return n_->kind; }
  bool flag() const { return n_->flag; }
  std::uint64_t u() const { return n_->u; }
  std::int64_t i() const { return n_->i; }
  double f() const { return n_->f; }
  std::string_view s() const { return n_->s; }
  std::size_t size() const { return n_->elements.size(); }
  NodeView element(std::size_t k) const { return child(n_->elements[k]); }
  JsonError locate(JsonError e) const {
    if (locate_) e.message += position(source_, n_->offset);
    return e;
  }

  template <class F>
  Status each_member(F&& f) const {
    for (const Member& m : n_->members) {
      Status e = f(std::string_view(m.key), child(m.value));
      if (!e) return e;
    }
    return {};
  }

 private:
  NodeView child(const Node& n) const {
    NodeView v(n);
    v.source_ = source_;
    v.locate_ = locate_;
    return v;
  }

  const Node* n_;
  std::string_view source_;
  bool locate_ = false;
};

}  // namespace platform::json_reading
