// A value that a const owner lends out mutably, one borrower at a time.
// Taking it while it is already taken is a broken invariant and aborts:
// single-threaded callers that release what they take never do that.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace mirvane::widgets::text_editor::celda {

template <class T>
class Celda {
 public:
  // The value while it is taken; gives it back when destroyed.
  class Prestamo {
   public:
    Prestamo(const Prestamo&) = delete;
    Prestamo& operator=(const Prestamo&) = delete;
    ~Prestamo() { celda_->tomada_ = false; }

    T& operator*() const { return celda_->valor_; }
    T* operator->() const { return &celda_->valor_; }

   private:
    friend class Celda;
    explicit Prestamo(const Celda* celda) : celda_(celda) {}
    const Celda* celda_;
  };

  Celda() = default;
  explicit Celda(T valor) : valor_(std::move(valor)) {}
  Celda(const Celda& other) : valor_(*other.tomar()) {}
  Celda(Celda&& other) : valor_(std::move(*other.tomar())) {}
  Celda& operator=(const Celda& other) {
    if (this != &other) *tomar() = *other.tomar();
    return *this;
  }
  Celda& operator=(Celda&& other) {
    if (this != &other) *tomar() = std::move(*other.tomar());
    return *this;
  }
  ~Celda() = default;

  // Aborts when the value is already taken.
  [[nodiscard]] Prestamo tomar() const {
    if (tomada_) {
      std::fputs("celda: value taken twice\n", stderr);
      std::abort();
    }
    tomada_ = true;
    return Prestamo(this);
  }

 private:
  mutable T valor_{};
  mutable bool tomada_ = false;
};

}  // namespace mirvane::widgets::text_editor::celda
