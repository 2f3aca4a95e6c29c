// A small structured-logging facade. No sink is installed by default, so events go
// nowhere unless a program (or a test) installs one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vimo::config::registro {

enum class Nivel { Error, Warn, Info, Debug, Trace };

struct Evento {
  Nivel nivel = Nivel::Info;
  std::string target;
  std::string mensaje;
  std::vector<std::pair<std::string, std::string>> campos;  // name, value
};

using Sink = std::function<void(const Evento&)>;

// Installs the process's sink (an empty one removes it) and returns the previous one.
// The sink may be called from any thread.
Sink instalar_sink(Sink sink);

// Hands the event to the sink, if any.
void emitir(const Evento& evento);

// Whether a sink is installed, so that callers can skip building events.
bool hay_sink();

}  // namespace vimo::config::registro
