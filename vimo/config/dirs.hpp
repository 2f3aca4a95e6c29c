// Per-user directories of the application "vimo". Looked up afresh on every call.
// On Linux: $XDG_CONFIG_HOME/vimo, else $HOME/.config/vimo (and likewise
// XDG_STATE_HOME / .local/state, XDG_DATA_HOME / .local/share); relative XDG values
// are ignored. Nothing when no home directory is known.
#pragma once

#include <filesystem>
#include <optional>

namespace vimo::config {

std::optional<std::filesystem::path> config_dir();
std::optional<std::filesystem::path> dir_estado();
std::optional<std::filesystem::path> data_dir();

}  // namespace vimo::config
