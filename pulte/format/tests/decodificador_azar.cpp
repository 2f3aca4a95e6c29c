// libFuzzer entry for the decoder; built only with clang and -DPULTE_FUZZ=ON:
//   CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DPULTE_FUZZ=ON -DSORVEK_SANITIZE=ON
//   cmake --build build/fuzz --target pulte_format_fuzz
//   build/fuzz/pulte/format/pulte_format_fuzz -max_total_time=300
#include <cstdlib>

#include "pulte/format/tests/muestra.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!pulte::format::muestra::estable({data, size})) std::abort();
  return 0;
}
