/*
 * Passes the message of a memo failure on to `ui::fatal::error`.
 */
#include "mirvane/compositor/memo.hpp"

#include "mirvane/ui/fatal/fatal.hpp"

namespace mirvane::compositor::detail {

void memo_failure(std::string_view what) { ui::fatal::error(what); }

}  // namespace mirvane::compositor::detail
