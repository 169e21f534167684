// Dll: LoadLibraryExW limited to the system folder, and FreeLibrary; the process-wide search order.
#include "platform/dll.h"

namespace quorvel {

bool restrict_dll_search_to_system() {
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

Dll::Dll(const wchar_t* name) : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}

Dll Dll::first_of(std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names) {
    Dll dll(name);
    if (dll) return dll;
  }
  return {};
}

Dll::~Dll() {
  if (module_) FreeLibrary(module_);
}

Dll& Dll::operator=(Dll&& other) noexcept {
  if (this != &other) {
    if (module_) FreeLibrary(module_);
    module_ = std::exchange(other.module_, nullptr);
  }
  return *this;
}

}  // namespace quorvel
