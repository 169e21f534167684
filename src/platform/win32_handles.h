#pragma once
// Scoped owners of Win32 handles: each frees what it holds with the call that matches how it was
// made, so no path of a Windows twin leaks one. GDI objects, DCs and selections: gdi.h. Windows only.

#include <windows.h>

#include <utility>

namespace quorvel {

// Owns one handle of type T, freed by Free; null is "none". Move-only.
template <typename T, typename Free>
class Scoped {
 public:
  Scoped() = default;
  explicit Scoped(T h) : h_(h) {}
  ~Scoped() { reset(); }
  Scoped(Scoped&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Scoped& operator=(Scoped&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;

  T get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Gives the handle up without freeing it.
  T release() { return std::exchange(h_, nullptr); }
  void reset(T h = nullptr) {
    if (h_) Free{}(h_);
    h_ = h;
  }

 private:
  T h_ = nullptr;
};

struct DestroyIconOf {
  void operator()(HICON h) const { DestroyIcon(h); }
};
struct DestroyMenuOf {
  void operator()(HMENU h) const { DestroyMenu(h); }
};
struct CloseHandleOf {
  void operator()(HANDLE h) const { CloseHandle(h); }
};

struct DestroyWindowOf {
  void operator()(HWND h) const { DestroyWindow(h); }
};
struct UnhookWindowsHookOf {
  void operator()(HHOOK h) const { UnhookWindowsHookEx(h); }
};
struct UnhookWinEventOf {
  void operator()(HWINEVENTHOOK h) const { UnhookWinEvent(h); }
};

using ScopedIcon = Scoped<HICON, DestroyIconOf>;
using ScopedMenu = Scoped<HMENU, DestroyMenuOf>;
// A kernel handle whose failure value is null (threads, events, mutexes, snapshots are not: see
// adopt_file_handle).
using ScopedHandle = Scoped<HANDLE, CloseHandleOf>;
// A top-level window of ours. Its window procedure must release() it on WM_NCDESTROY, whatever destroyed
// it, so that the owner never holds a handle Windows may reuse. Child controls go with their parent.
using ScopedWindow = Scoped<HWND, DestroyWindowOf>;
// A hook from SetWindowsHookExW.
using ScopedHook = Scoped<HHOOK, UnhookWindowsHookOf>;
// A hook from SetWinEventHook.
using ScopedWinEventHook = Scoped<HWINEVENTHOOK, UnhookWinEventOf>;

// Owns a handle from a call that fails with INVALID_HANDLE_VALUE (CreateFileW, CreateToolhelp32Snapshot).
inline ScopedHandle adopt_file_handle(HANDLE h) {
  return ScopedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace quorvel
