// The JSON form shared by every settings record: writing into the value tree
// and reading back from a value tree or from JSON text.
//
//   nlohmann::json j = vimo::config::escribir_json(cfg);
//   auto r = vimo::config::leer_json<VimoConfig>(j);        // Result<VimoConfig, JsonError>
//   auto t = vimo::config::leer_texto<AiConfig>(bytes);     // also rejects repeated keys
//
// Reading is all or nothing: any error at any depth fails the whole record.
// T is one of the settings records: VimoConfig, its sections (AiConfig, CuotaSettings,
// EntradaConfig, TrivelnSettings, AgenteSettings), LlmSettings, SemanticSettings,
// VozSettings, NamedLlm and std::vector<NamedLlm>.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/json_reading/error.hpp"
#include "platform/result/result.hpp"

namespace vimo::config {

// The record readers' error, shared with platform/json_reading.
using JsonErrorKind = platform::json_reading::JsonErrorKind;
using JsonError = platform::json_reading::JsonError;

// Writes a record as one JSON object. Never fails.
template <class T>
nlohmann::json escribir_json(const T& record);

// Reads a record from a value tree: an object, or the positional array form.
template <class T>
platform::Result<T, JsonError> leer_json(const nlohmann::json& value);

// Reads a record straight from JSON text given as bytes; only whitespace may follow
// the value. Unlike the value tree, text can repeat a key, which is an error for a
// known key of a record.
template <class T>
platform::Result<T, JsonError> leer_texto(std::string_view bytes);

// Parses text into a value tree: the last of repeated keys wins. Nesting deeper than
// 127 arrays or objects is refused rather than risking the stack.
platform::Result<nlohmann::json, JsonError> analizar_valor(std::string_view bytes);

}  // namespace vimo::config
