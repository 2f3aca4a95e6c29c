// Private: reading a small file whole and replacing one through a temporary file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"
#include "vimo/config/error.hpp"

namespace vimo::config::detail {

// Settings and state files are a few kilobytes; anything far beyond that is refused
// rather than read and parsed whole.
inline constexpr std::size_t kTamanoMaximo = std::size_t{1} << 20;

// The whole file, read by platform::file::read: only a regular file, and
// never blocking on a FIFO. Refuses files over kTamanoMaximo (kind "file too
// large") and anything that is no regular file (kind "invalid argument").
platform::Result<std::string, IoError> leer_archivo(const std::filesystem::path& ruta);

// Creates `dir` and its missing ancestors; the directories made here get `modo`.
platform::Result<void, IoError> crear_directorios(const std::filesystem::path& dir, mode_t modo);

// Replaces `destino` by `bytes`, made with `modo` under the umask, as
// `platform::file::replace_atomically` does: on any failure `destino` keeps
// its old content and no temporary file is left.
platform::Result<void, IoError> reemplazar_archivo(const std::filesystem::path& destino,
                                                   std::string_view bytes, mode_t modo);

}  // namespace vimo::config::detail
