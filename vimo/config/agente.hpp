// The agent section of the settings: carried, read and written, never interpreted.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vimo::config {

struct AgenteSettings {
  std::string perfil;
  // Capability flags: absent, true or false. Absent ones are not written; null reads as absent.
  std::optional<bool> turno;
  std::optional<bool> observe;
  std::optional<bool> compositor;
  std::optional<bool> control_plane;
  std::optional<bool> deploy;
  std::optional<bool> unit_restart;
  std::optional<bool> identity_bus;
  std::optional<bool> network;
  std::optional<bool> document_write;
  std::optional<bool> root;
  std::string vencimiento;
  std::string sesion;
  std::uint64_t concedido_en = 0;
  bool revocado = false;
  bool exigir_firma = false;
  std::vector<std::string> autoridades;  // written even when empty
  std::string concesion_path;
  // Scope lists: written only when they hold an entry.
  std::vector<std::uint64_t> escritorios;
  std::vector<std::string> unidades;
  std::vector<std::string> deploy_origenes;
  std::vector<std::string> deploy_destinos;
  std::vector<std::string> equipos;
  std::vector<std::string> documentos;

  friend bool operator==(const AgenteSettings&, const AgenteSettings&) = default;
};

std::ostream& operator<<(std::ostream& os, const AgenteSettings& v);

}  // namespace vimo::config
