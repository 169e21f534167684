#pragma once
// Run-time DLL loading: optional or version-dependent system calls are looked up by name, so the exe
// starts on systems that lack them and maps a library only when it is wanted. Every library comes from
// the system folder: a player keeps the exe in Downloads, where anyone's xinput1_4.dll may sit beside it.
// Windows only.

#include <windows.h>

#include <initializer_list>
#include <utility>

namespace quorvel {

// An entry point of `module` as a typed function pointer, or null. GetProcAddress returns a generic
// function pointer; the cast through void* keeps -Wcast-function-type quiet.
template <typename Fn>
Fn proc_address(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// An entry point of a library the process has already mapped (kernel32, user32): never loads it.
template <typename Fn>
Fn loaded_proc(const wchar_t* dll, const char* name) {
  return proc_address<Fn>(GetModuleHandleW(dll), name);
}

// Makes the system folder the only place LoadLibrary looks, for the rest of the process, so nothing the
// runtime or a system library loads later can come from the exe's folder or the current directory. Call
// it first thing at start-up, before any library is loaded by name. Returns whether it took.
bool restrict_dll_search_to_system();

// A library loaded from the system folder only, and freed when this ends. Move-only.
class Dll {
 public:
  Dll() = default;
  explicit Dll(const wchar_t* name);
  // The first of `names` that loads, in order; empty when none does.
  static Dll first_of(std::initializer_list<const wchar_t*> names);
  ~Dll();
  Dll(Dll&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  Dll& operator=(Dll&& other) noexcept;
  Dll(const Dll&) = delete;
  Dll& operator=(const Dll&) = delete;

  explicit operator bool() const { return module_ != nullptr; }
  HMODULE get() const { return module_; }
  // Keeps the library mapped for the rest of the process (work it started may outlive the call).
  HMODULE keep() { return std::exchange(module_, nullptr); }
  template <typename Fn>
  Fn proc(const char* name) const {
    return proc_address<Fn>(module_, name);
  }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace quorvel
