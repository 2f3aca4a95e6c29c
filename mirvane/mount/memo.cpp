/*
 * Passes the message to the platform's fatal error; callers rely on no return.
 */
#include "mirvane/mount/memo.hpp"

#include "platform/fatal/fatal.hpp"

namespace mirvane::mount::detail {

void memo_failure(std::string_view what) { platform::fatal::error(what); }

}  // namespace mirvane::mount::detail
