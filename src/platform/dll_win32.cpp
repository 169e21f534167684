// Dll: LoadLibraryW and FreeLibrary.
#include "platform/dll.h"

namespace quorvel {

Dll::Dll(const wchar_t* name) : module_(LoadLibraryW(name)) {}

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
