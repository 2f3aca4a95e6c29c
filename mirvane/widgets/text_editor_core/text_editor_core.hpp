// The code editor's text core: buffer, cursors, edit operations, undo
// history and the clipboard interface, with their names in one namespace.
// Bracket matching, folds and highlight records have headers of their own.
#pragma once

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/clipboard.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"
#include "mirvane/widgets/text_editor_core/find.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"
#include "mirvane/widgets/text_editor_core/undo.hpp"

namespace mirvane::widgets::text_editor_core {

using buffer::Buffer;
using clipboard::Clipboard;
using clipboard::MemClipboard;
using clipboard::NullClipboard;
using cursor::Cursor;
using cursor::Pos;
using find::FindQuery;
using ops::EditDelta;
using undo::UndoStack;

}  // namespace mirvane::widgets::text_editor_core
