# The shared records, wire framing and signing messages of the environment,
# compiled into pulte_format beside the encoding.
target_sources(pulte_format PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/agente.cpp
  ${CMAKE_CURRENT_LIST_DIR}/concesion_tejido.cpp
  ${CMAKE_CURRENT_LIST_DIR}/firma.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grafo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/grafo_mensajes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mensaje_asistente.cpp
  ${CMAKE_CURRENT_LIST_DIR}/puente.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tipos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unidad.cpp)

sorvek_test(pulte_format_registros_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/agente_unidad_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/concesion_tejido_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/envoltura_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/firma_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grafo_mensajes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grafo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hostil_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mensaje_asistente_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/puente_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/recado_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/tipos_test.cpp
  DEPS pulte_format)

sorvek_bench(pulte_format_puente_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/puente_bench.cpp
  DEPS pulte_format)
