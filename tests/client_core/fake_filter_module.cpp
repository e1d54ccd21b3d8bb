// A stand-in filter module: exports the registration entry point and
// answers with the result it was built with.
#include <cstdint>

#ifndef FAKE_REGISTER_RESULT
#define FAKE_REGISTER_RESULT 0
#endif

#ifndef FAKE_NO_ENTRY
extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
  return static_cast<std::int32_t>(FAKE_REGISTER_RESULT);
}
#endif

extern "C" __attribute__((visibility("default"))) std::int32_t FakeModuleMarker() { return 1; }
