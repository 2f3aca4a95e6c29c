// A small structured-logging facade. No sink is installed by default, so events go
// nowhere unless a program (or a test) installs one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vimo::config::registro {

enum class Nivel { Error, Advertencia, Info, Depuracion, Traza };

struct Evento {
  Nivel nivel = Nivel::Info;
  std::string target;
  std::string mensaje;
  std::vector<std::pair<std::string, std::string>> campos;  // name, value
};

using Sumidero = std::function<void(const Evento&)>;

// Installs the process's sink (an empty one removes it) and returns the previous one.
// The sink may be called from any thread.
Sumidero instalar_sumidero(Sumidero sink);

// Hands the event to the sink, if any.
void emitir(const Evento& evento);

// Whether a sink is installed, so that callers can skip building events.
bool hay_sumidero();

}  // namespace vimo::config::registro
