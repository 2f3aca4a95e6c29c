// The undo history of one editor: edits that can be undone, edits that can
// be redone, and a bound on the first list. Typed characters that continue
// each other on one line coalesce into one entry.
#pragma once

#include <cstddef>
#include <vector>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace mirvane::widgets::text_editor_core::undo {

using ops::EditDelta;

class UndoStack {
 public:
  static constexpr std::size_t kDefaultLimit = 256;
  static constexpr std::size_t kReserved = 64;

  UndoStack();  // limit 256
  static UndoStack with_capacity(std::size_t limit);

  // Records the delta, forgets the redo list and drops the oldest entries
  // beyond the limit.
  void push(EditDelta delta);
  // Merges a typed insertion into the newest entry when it continues it on
  // the same line; otherwise push.
  void push_coalesce(EditDelta delta, bool coalesce);
  // False when there is nothing to undo (nothing changes).
  bool undo(buffer::Buffer& b, cursor::Cursor& c);
  bool redo(buffer::Buffer& b, cursor::Cursor& c);
  void clear();

  const std::vector<EditDelta>& undo_entries() const { return undo_stack; }
  const std::vector<EditDelta>& redo_entries() const { return redo_stack; }
  std::size_t limit() const { return limit_; }

 private:
  explicit UndoStack(std::size_t limit);

  std::vector<EditDelta> undo_stack;  // oldest first
  std::vector<EditDelta> redo_stack;  // most recently undone last
  std::size_t limit_;
};

}  // namespace mirvane::widgets::text_editor_core::undo
