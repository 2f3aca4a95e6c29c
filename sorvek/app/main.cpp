// Program entry: the UI runtime with the canvas application, nothing else.
#include "mirvane/runtime/run.hpp"
#include "sorvek/app_mirvane/app.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

namespace sorvek_app {

int main() {
#if defined(__SANITIZE_ADDRESS__)
  // The software driver keeps per-connection state it never frees; pinned,
  // it stays a known module for the leak suppressions after the loader
  // unloads it.
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
#endif
  mirvane::runtime::run<sorvek::app_mirvane::app::Sorvek>();
  return 0;
}

}  // namespace sorvek_app

int main() { return sorvek_app::main(); }
