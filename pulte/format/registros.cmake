# The shared records, wire framing and signing messages of the environment.
target_sources(pulte_format PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/grafo_mensajes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/puente.cpp)
sorvek_test(pulte_format_registros_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/puente_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/grafo_mensajes_test.cpp
  DEPS pulte_format)
