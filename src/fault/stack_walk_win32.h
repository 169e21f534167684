#pragma once
// Call stacks on Windows x64, read with the unwind tables of the code, into caller-owned arrays and
// fixed buffers: the fatal-error handler uses them while other threads are suspended, so nothing here
// allocates.

#include <windows.h>

#include "fault/fixed_text.h"

namespace quorvel {

// The return addresses of the stack that `ctx` describes, innermost first; returns how many were stored.
int capture_stack(CONTEXT ctx, DWORD64* pcs, int max);

// Appends "module+0xoffset" for a code address, or the bare address outside any module.
template <std::size_t N>
void describe_pc(FixedText<N>& out, DWORD64 pc);

// Appends one "  #i module+0xoffset" line (CR LF) per address.
template <std::size_t N>
void describe_stack(FixedText<N>& out, const DWORD64* pcs, int depth) {
  for (int i = 0; i < depth; ++i) {
    out << "  #";
    out.dec(static_cast<std::uint64_t>(i)) << ' ';
    describe_pc(out, pcs[i]);
    out << "\r\n";
  }
}

template <std::size_t N>
void describe_pc(FixedText<N>& out, DWORD64 pc) {
  HMODULE module = nullptr;
  char name[MAX_PATH] = {};
  DWORD n = 0;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(pc), &module) &&
      module) {
    n = GetModuleFileNameA(module, name, MAX_PATH);
  }
  if (n == 0) {
    out.hex(pc, 16);
    return;
  }
  const char* base = name;
  for (DWORD i = 0; i < n; ++i) {
    if (name[i] == '\\' || name[i] == '/') base = name + i + 1;
  }
  out << std::string_view(base, static_cast<std::size_t>(name + n - base)) << '+';
  out.hex(pc - reinterpret_cast<DWORD64>(module));
}

}  // namespace quorvel
