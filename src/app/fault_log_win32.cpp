// The fault log on Windows: one append handle kept open for the run, standard error (descriptor 2, the
// C stream and the process's STD_ERROR_HANDLE) sent to the log when there is no console, and a handler
// for fatal errors (an unhandled exception, abort, std::terminate) that writes the stack of every thread.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>

#include "app/fault_log.h"
#include "app/version.h"
#include "settings/config.h"

namespace quorvel {

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
std::optional<std::filesystem::path> g_path;
LONG g_dumping = 0;

void write_raw(const char* text, std::size_t n) {
  if (g_log == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(g_log, text, static_cast<DWORD>(n), &written, nullptr);
}

void write_text(const std::string& s) {
  write_raw(s.data(), s.size());
}

std::string hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// "module+0xoffset" for a code address, or the bare address.
std::string describe(DWORD64 pc) {
  HMODULE module = nullptr;
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(pc), &module) &&
      module) {
    char name[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(module, name, MAX_PATH);
    const char* base = name;
    for (DWORD i = 0; i < n; ++i) {
      if (name[i] == '\\' || name[i] == '/') base = name + i + 1;
    }
    char buf[MAX_PATH + 64];
    std::snprintf(buf, sizeof buf, "%s+0x%llx", base,
                  static_cast<unsigned long long>(pc - reinterpret_cast<DWORD64>(module)));
    return buf;
  }
  return hex(pc);
}

// Walks a stack from a context with the unwind tables of x64 code.
std::string walk(CONTEXT ctx) {
  std::string out;
  for (int depth = 0; depth < 64 && ctx.Rip != 0; ++depth) {
    out += "  #" + std::to_string(depth) + " " + describe(ctx.Rip) + "\r\n";
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(ctx.Rip, &image_base, nullptr);
    if (!fn) {
      // A leaf function: the return address is on top of the stack.
      ctx.Rip = *reinterpret_cast<DWORD64*>(ctx.Rsp);
      ctx.Rsp += 8;
      continue;
    }
    PVOID handler_data = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, ctx.Rip, fn, &ctx, &handler_data, &establisher, nullptr);
  }
  return out;
}

void dump_all_threads(const CONTEXT* own) {
  DWORD self = GetCurrentThreadId();
  CONTEXT here;
  if (!own) {
    RtlCaptureContext(&here);
    own = &here;
  }
  write_text("thread " + std::to_string(self) + " (current):\r\n" + walk(*own));
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID != GetCurrentProcessId() || te.th32ThreadID == self) continue;
    HANDLE t = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                          te.th32ThreadID);
    if (!t) continue;
    if (SuspendThread(t) != static_cast<DWORD>(-1)) {
      CONTEXT ctx{};
      ctx.ContextFlags = CONTEXT_FULL;
      std::string text = "thread " + std::to_string(te.th32ThreadID) + ":\r\n";
      if (GetThreadContext(t, &ctx)) text += walk(ctx);
      ResumeThread(t);
      write_text(text);
    }
    CloseHandle(t);
  }
  CloseHandle(snap);
}

void fatal(const std::string& what, const CONTEXT* ctx) {
  if (InterlockedExchange(&g_dumping, 1) != 0) return;
  write_text("\r\nFATAL: " + what + "\r\n");
  dump_all_threads(ctx);
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* rec = info ? info->ExceptionRecord : nullptr;
  std::string what = "unhandled exception";
  if (rec) {
    what += " code " + hex(rec->ExceptionCode) + " at " +
            describe(reinterpret_cast<DWORD64>(rec->ExceptionAddress));
  }
  fatal(what, info ? info->ContextRecord : nullptr);
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
  fatal("abort", nullptr);
  std::signal(SIGABRT, SIG_DFL);
}

void on_terminate() {
  std::string what = "std::terminate";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what += ": uncaught " + std::string(ex.what());
    } catch (...) {
      what += ": uncaught exception of unknown type";
    }
  }
  fatal(what, nullptr);
  _exit(3);
}

}  // namespace

std::optional<std::filesystem::path> install_fault_log() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (g_path) return g_path;
  std::filesystem::path path = config_path().parent_path() / "overlay_fault.log";
  _trim_fault_log(path);
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  g_log = h;
  std::string header = fault_log_header(OVERLAY_VERSION, local_time_text(), GetCurrentProcessId());
  DWORD written = 0;
  if (!WriteFile(h, header.data(), static_cast<DWORD>(header.size()), &written, nullptr)) {
    CloseHandle(h);
    g_log = INVALID_HANDLE_VALUE;
    return std::nullopt;
  }
  if (GetConsoleWindow() == nullptr) {
    HANDLE dup = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      int fd = _open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_WRONLY | _O_APPEND | _O_BINARY);
      if (fd >= 0) {
        // A windowed program may start without a valid standard error stream: reopen it on the log.
        if (_fileno(stderr) < 0) std::freopen("NUL", "wb", stderr);
        _dup2(fd, 2);
        _close(fd);
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
        std::setvbuf(stderr, nullptr, _IONBF, 0);
      } else {
        CloseHandle(dup);
      }
    }
  }
  SetUnhandledExceptionFilter(on_unhandled);
  std::signal(SIGABRT, on_abort);
  std::set_terminate(on_terminate);
  g_path = path;
  return g_path;
}

std::string current_stack() {
  CONTEXT ctx;
  RtlCaptureContext(&ctx);
  return walk(ctx);
}

}  // namespace quorvel
