#include "platform/json_reading/tree.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/utf8/utf8.hpp"

namespace platform::json_reading {
namespace {

// A byte iterator that tells how far the parser has read: nlohmann's SAX events carry
// no position, so the document tree takes its nodes' offsets from here.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, const char** read_) : p_(p), read_to_(read_) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    *read_to_ = p_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator c = *this;
    ++*this;
    return c;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.p_ == b.p_;
  }

 private:
  const char* p_;
  const char** read_to_;
};

// Builds the document tree, keeping repeated keys, and bounds the nesting.
class Builder {
 public:
  using json = nlohmann::json;

  Builder(const char* start, const char* const* read_) : start_(start), read_to_(read_) {}

  bool null() { return place(Node{}) != nullptr; }
  bool boolean(bool v) {
    Node n;
    n.kind = Kind::Bool;
    n.flag = v;
    return place(std::move(n)) != nullptr;
  }
  bool number_integer(json::number_integer_t v) {
    Node n;
    if (v == 0) {
      // Only "-0" arrives here with 0; it is a float, as a fraction would be.
      n.kind = Kind::Float;
      n.f = -0.0;
    } else {
      n.kind = Kind::Negative;
      n.i = v;
    }
    return place(std::move(n)) != nullptr;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Node n;
    n.kind = Kind::Unsigned;
    n.u = v;
    return place(std::move(n)) != nullptr;
  }
  bool number_float(json::number_float_t v, const std::string&) {
    Node n;
    n.kind = Kind::Float;
    n.f = v;
    return place(std::move(n)) != nullptr;
  }
  bool string(std::string& v) {
    Node n;
    n.kind = Kind::String;
    n.s = std::move(v);
    return place(std::move(n)) != nullptr;
  }
  bool binary(json::binary_t&) {
    error_ = "binary values are not JSON";
    return false;
  }
  bool start_object(std::size_t) { return open(Kind::Object); }
  bool key(std::string& k) {
    stack_.back()->members.push_back(Member{std::move(k), Node{}});
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t bytes_read, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error_ = without_tag(ex.what());
    bytes_read_ = bytes_read;
    return false;
  }

  Node& root() { return root_; }
  const std::string& error() const { return error_; }
  // Offset of the reader's own error (the library's messages carry their own).
  std::optional<std::size_t> where() const { return where_; }
  // Bytes the library had read when it met its error.
  std::size_t bytes_read() const { return bytes_read_; }

 private:
  std::size_t read_() const { return static_cast<std::size_t>(*read_to_ - start_); }

  Node* place(Node&& n) {
    n.offset = read_();
    if (stack_.empty()) {
      root_ = std::move(n);
      return &root_;
    }
    Node* parent = stack_.back();
    if (parent->kind == Kind::Array) {
      parent->elements.push_back(std::move(n));
      return &parent->elements.back();
    }
    parent->members.back().value = std::move(n);
    return &parent->members.back().value;
  }
  bool open(Kind t) {
    if (stack_.size() >= kMaxDepth) {
      error_ = "recursion limit exceeded";
      where_ = read_();
      return false;
    }
    Node n;
    n.kind = t;
    // Ancestors stay put: a parent's vector only grows after this child is closed.
    stack_.push_back(place(std::move(n)));
    return true;
  }

  const char* start_;
  const char* const* read_to_;
  Node root_;
  std::vector<Node*> stack_;
  std::string error_;
  std::optional<std::size_t> where_;
  std::size_t bytes_read_ = 0;
};

// Stands in for a NUL: a control byte the library refuses in every place.
constexpr char kInPlaceOfNul = '\x01';

}  // namespace

std::string without_tag(std::string m) {
  if (const auto p = m.find("] "); !m.empty() && m[0] == '[' && p != std::string::npos) {
    m.erase(0, p + 2);
  }
  // The library quotes what it last read byte for byte, a stray byte of
  // the input too; a display text is UTF-8 whatever it was given.
  return platform::utf8::escape_invalid(m);
}

NulFreeText::NulFreeText(std::string_view bytes) : text_(bytes), first_nul_(bytes.find('\0')) {
  if (first_nul_ == std::string_view::npos) return;
  copy_.assign(bytes);
  std::replace(copy_.begin(), copy_.end(), '\0', kInPlaceOfNul);
  text_ = copy_;
}

std::string NulFreeText::message(std::string m, std::size_t bytes_read) const {
  m = without_tag(std::move(m));
  // Only the first NUL can be where the library stopped.
  if (first_nul_ == std::string_view::npos || bytes_read != first_nul_ + 1) return m;
  const auto change = [&m](std::size_t p, std::string_view before, std::string_view after) {
    if (p != std::string::npos) m.replace(p, before.size(), after);
  };
  constexpr std::string_view kOtherEscape = "U+0001 (SOH) must be escaped to \\u0001";
  change(m.find(kOtherEscape), kOtherEscape, "U+0000 (NUL) must be escaped to \\u0000");
  // The byte last read ends what the message shows of the text.
  change(m.rfind("<U+0001>"), "<U+0001>", "<U+0000>");
  return m;
}

bool starts_with_bom(std::string_view bytes) { return bytes.substr(0, 3) == "\xEF\xBB\xBF"; }

JsonError error_bom() {
  // The library would skip a byte-order mark; our files are plain JSON.
  return {JsonErrorKind::Syntax, "expected value at line 1 column 1"};
}

std::string position(std::string_view text, std::size_t byte) {
  if (byte > text.size()) byte = text.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < byte; ++k) {
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  // The column of the last byte read, as the library's own messages count it.
  const std::size_t column = byte > line_start ? byte - line_start : 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

platform::Result<Node, JsonError> parse_node(std::string_view bytes, Located located) {
  if (starts_with_bom(bytes)) return platform::Err(error_bom());
  const NulFreeText nul_free(bytes);
  const std::string_view t = nul_free.text();
  const char* read_ = t.data();
  Builder c(t.data(), &read_);
  const bool ok = nlohmann::json::sax_parse(CountingIterator(t.data(), &read_),
                                            CountingIterator(t.data() + t.size(), &read_), &c,
                                            nlohmann::json::input_format_t::json, true);
  if (!ok) {
    std::string msg = c.error().empty() ? std::string("invalid JSON")
                                        : nul_free.message(c.error(), c.bytes_read());
    if (located == Located::Yes && c.where()) msg += position(bytes, *c.where());
    return platform::Err(JsonError{JsonErrorKind::Syntax, std::move(msg)});
  }
  return std::move(c.root());
}

}  // namespace platform::json_reading
