// Linked into every GPU test. The Vulkan loader unloads the driver when the last
// instance is destroyed; what the driver still points at from its own globals then
// looks unreachable to LeakSanitizer's check at exit, and its stacks come from an
// unnamed module that no suppression can match. Keeping the driver mapped for the
// whole process keeps that memory reachable and the driver's frames named.
#include <dlfcn.h>

namespace {

[[maybe_unused]] const bool kPinned = [] {
  return dlopen(SORVEK_SOFTWARE_DRIVER, RTLD_NOW | RTLD_NODELETE) != nullptr;
}();

}  // namespace
