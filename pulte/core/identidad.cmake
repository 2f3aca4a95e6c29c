# Identities, claims, multi-signatures, key life cycle and challenge headers,
# compiled into pulte_core beside the signature check.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(fmt REQUIRED)

target_sources(pulte_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/claim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desafio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identity_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keypair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multisig.cpp)
target_link_libraries(pulte_core PUBLIC pulte_format pulte_umbral platform_result
  PRIVATE OpenSSL::Crypto fmt::fmt platform_utf8)

sorvek_test(pulte_core_identidad_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/claim_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/desafio_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/keypair_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lifecycle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/multisig_test.cpp
  DEPS pulte_core)

sorvek_bench(pulte_core_multisig_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/multisig_bench.cpp
  DEPS pulte_core)
