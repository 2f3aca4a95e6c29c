// The lexer writing into a token list that keeps its first tokens in place,
// for the parser: a typed line is a handful of tokens, and reading one should
// not allocate for them.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "sorvek/expr/lex.hpp"

namespace sorvek::expr::lex::detail {

class Fichas {
 public:
  static constexpr std::size_t kCerca = 16;

  Fichas() noexcept = default;
  Fichas(const Fichas&) = delete;
  Fichas& operator=(const Fichas&) = delete;
  ~Fichas() { vaciar_cerca(); }

  // A token of kind `T` built from `a`, in its place when there is room.
  template <class T, class... A>
  void emplace(std::size_t pos, A&&... a) {
    if (lejos_.empty() && n_ < kCerca) {
      new (huecos_[n_]) Marcada{Token(std::in_place_type<T>, std::forward<A>(a)...), pos};
      ++n_;
      return;
    }
    push_back(Marcada{Token(std::in_place_type<T>, std::forward<A>(a)...), pos});
  }
  void push_back(Marcada m) {
    if (!lejos_.empty() || n_ == kCerca) {
      // Past the room in place, every token moves to the heap once.
      if (lejos_.empty()) {
        lejos_.reserve(2 * kCerca);
        for (std::size_t i = 0; i < n_; ++i) lejos_.push_back(std::move(cerca(i)));
        vaciar_cerca();
      }
      lejos_.push_back(std::move(m));
      return;
    }
    new (huecos_[n_]) Marcada(std::move(m));
    ++n_;
  }
  // Room for `n` tokens, taken at once when they cannot stay in place.
  void reservar(std::size_t n) {
    if (n > kCerca) lejos_.reserve(n);
  }
  const Marcada* data() const noexcept {
    if (!lejos_.empty()) return lejos_.data();
    return n_ == 0 ? nullptr : &cerca(0);
  }
  std::size_t size() const noexcept { return lejos_.empty() ? n_ : lejos_.size(); }

 private:
  Marcada& cerca(std::size_t i) noexcept {
    return *std::launder(reinterpret_cast<Marcada*>(huecos_[i]));
  }
  const Marcada& cerca(std::size_t i) const noexcept {
    return *std::launder(reinterpret_cast<const Marcada*>(huecos_[i]));
  }
  void vaciar_cerca() noexcept {
    for (std::size_t i = 0; i < n_; ++i) cerca(i).~Marcada();
    n_ = 0;
  }

  alignas(Marcada) unsigned char huecos_[kCerca][sizeof(Marcada)];
  std::size_t n_ = 0;
  std::vector<Marcada> lejos_;
};

// `lexear` into `out`, which starts empty.
platform::Result<void, ErrorSorvek> lexear_en(std::string_view texto, Fichas& out);

}  // namespace sorvek::expr::lex::detail
