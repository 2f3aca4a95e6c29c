// The named-model registry over the principal model and the entries of `ias`.
#include <algorithm>
#include <string>

#include "vimo/config/ai.hpp"
#include "vimo/config/texto_p.hpp"

namespace vimo::config {
namespace {

// The first entry of that name, const or not.
template <class Lista>
auto* primera(Lista& ias, std::string_view nombre) {
  // The result points into the list itself, so adding or erasing entries may leave it dangling. An
  // empty result means no entry has that name.
  const auto it =
      std::find_if(ias.begin(), ias.end(), [&](const NamedLlm& n) { return n.nombre == nombre; });
  return it == ias.end() ? nullptr : &*it;
}

// Matches on the mapped model name, not on the role or application that is the key.
void borrar_mapeos(MapaTextos& m, std::string_view valor) {
  std::erase_if(m, [&](const auto& par) { return par.second == valor; });
}

// `viejo` must not view a value of this map, because overwriting that value would change the text
// still being compared. renombrar_ia passes its own copy.
void reescribir_mapeos(MapaTextos& m, std::string_view viejo, const std::string& nuevo) {
  for (auto& [k, v] : m) {
    if (v == viejo) v = nuevo;
  }
}

}  // namespace

std::string AiConfig::principal_label() const {
  const std::string_view t = detail::recortar(principal_nombre);
  return t.empty() ? std::string("principal") : std::string(t);
}

std::vector<std::string> AiConfig::nombres() const {
  std::vector<std::string> out;
  out.reserve(ias.size() + 1);
  out.push_back(principal_label());
  for (const NamedLlm& n : ias) out.push_back(n.nombre);
  return out;
}

const LlmSettings* AiConfig::por_nombre(std::string_view nombre) const {
  if (nombre == principal_label()) return &llm;
  const NamedLlm* n = primera(ias, nombre);
  return n ? &n->llm : nullptr;
}

std::string AiConfig::nombre_ia_unico(std::string_view base_) const {
  std::string base(detail::recortar(base_));
  if (base.empty()) base = "IA";
  const std::string label = principal_label();
  // A candidate must differ from the principal's label as well as from every entry, since
  // por_nombre would find the principal first.
  auto tomado = [&](const std::string& n) { return n == label || primera(ias, n) != nullptr; };
  if (!tomado(base)) return base;
  // At most ias.size() + 1 candidates can be taken, so this ends.
  for (std::uint64_t n = 2;; ++n) {
    std::string candidato = base + " " + std::to_string(n);
    if (!tomado(candidato)) return candidato;
  }
}

std::string AiConfig::agregar_ia() {
  std::string nombre = nombre_ia_unico("IA");
  ias.push_back(NamedLlm{nombre, LlmSettings{}});
  return nombre;
}

std::optional<std::string> AiConfig::duplicar_ia(std::string_view nombre_) {
  const std::string nombre(nombre_);  // the argument may point into `ias`
  const LlmSettings* fuente = por_nombre(nombre);
  if (!fuente) return std::nullopt;
  // Copied before the push_back, which may reallocate `ias` and leave `fuente` dangling.
  LlmSettings copia = *fuente;
  std::string nuevo = nombre_ia_unico(nombre + " copia");
  ias.push_back(NamedLlm{nuevo, std::move(copia)});
  return nuevo;
}

bool AiConfig::eliminar_ia(std::string_view nombre_) {
  // The argument may view the name of the entry about to be erased, and the name is still needed
  // afterwards to clear the mappings.
  const std::string nombre(nombre_);
  if (nombre == principal_label()) return false;
  const auto it =
      std::find_if(ias.begin(), ias.end(), [&](const NamedLlm& n) { return n.nombre == nombre; });
  if (it == ias.end()) return false;
  ias.erase(it);
  // Roles and applications that lose their mapping fall back in resolve, in the end to the
  // principal.
  borrar_mapeos(por_rol, nombre);
  borrar_mapeos(por_app, nombre);
  return true;
}

bool AiConfig::renombrar_ia(std::string_view viejo_, std::string_view nuevo_) {
  const std::string viejo(viejo_);
  const std::string nuevo(detail::recortar(nuevo_));
  if (nuevo.empty()) return false;
  const std::string label = principal_label();
  // Renaming to the same name is let through and succeeds if the name exists. All refusals come
  // before the first write to the mappings.
  if (nuevo != viejo && (nuevo == label || primera(ias, nuevo) != nullptr)) return false;
  if (viejo == label) {
    principal_nombre = nuevo;
  } else if (NamedLlm* n = primera(ias, viejo)) {
    n->nombre = nuevo;
  } else {
    return false;
  }
  // Mappings hold names, not pointers. Left with the old name, they would no longer find this
  // model and resolve would hand out the principal instead.
  reescribir_mapeos(por_rol, viejo, nuevo);
  reescribir_mapeos(por_app, viejo, nuevo);
  return true;
}

bool AiConfig::set_ia_campo(std::string_view nombre, std::string_view campo,
                            std::string_view valor) {
  LlmSettings* destino = nullptr;
  if (nombre == principal_label()) {
    destino = &llm;
  } else if (NamedLlm* n = primera(ias, nombre)) {
    destino = &n->llm;
  } else {
    return false;
  }
  // The field is chosen before anything is written, so an unknown field name changes nothing.
  std::string* f = nullptr;
  if (campo == "backend") {
    f = &destino->backend;
  } else if (campo == "model") {
    f = &destino->model;
  } else if (campo == "api_key") {
    f = &destino->api_key;
  } else if (campo == "endpoint") {
    f = &destino->endpoint;
  } else {
    return false;  // "alcance" is not settable here
  }
  f->assign(valor.data(), valor.size());
  return true;
}

bool AiConfig::hacer_principal(std::string_view nombre_) {
  const std::string nombre(nombre_);
  const std::string label = principal_label();
  if (nombre == label) return false;
  const auto it =
      std::find_if(ias.begin(), ias.end(), [&](const NamedLlm& n) { return n.nombre == nombre; });
  if (it == ias.end()) return false;
  // Kept as an index because the erase invalidates the iterator. With principal A and entries B,
  // C, promoting C leaves C as principal and the entries B, A.
  const auto pos = it - ias.begin();
  NamedLlm promovido = std::move(*it);
  ias.erase(it);
  // `label` was taken before principal_nombre is overwritten, so a principal with a blank name
  // becomes an entry literally called "principal". The mappings need no change, as each name moves
  // along with its settings.
  NamedLlm anterior{label, std::move(llm)};
  llm = std::move(promovido.llm);
  principal_nombre = std::move(promovido.nombre);
  ias.insert(ias.begin() + pos, std::move(anterior));
  return true;
}

const LlmSettings& AiConfig::resolve(std::optional<std::string_view> rol,
                                     std::optional<std::string_view> app) const {
  const std::string* nombre = nullptr;
  if (app) {
    if (const auto it = por_app.find(*app); it != por_app.end()) nombre = &it->second;
  }
  // The role is consulted only if the application has no mapping at all. An application mapped to
  // a blank or unknown name goes straight to the principal, even when the role has a valid model.
  if (!nombre && rol) {
    if (const auto it = por_rol.find(*rol); it != por_rol.end()) nombre = &it->second;
  }
  if (!nombre || *nombre == principal_label() || detail::recortar(*nombre).empty()) return llm;
  const NamedLlm* n = primera(ias, *nombre);
  return n ? n->llm : llm;
}

}  // namespace vimo::config
