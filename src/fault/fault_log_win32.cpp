// The fault log on Windows: one append handle kept open for the run, standard error (descriptor 2, the
// C stream and the process's STD_ERROR_HANDLE) sent to the log when there is no console, and a handler
// for fatal errors (an unhandled exception, abort, std::terminate) that writes the stack of every thread,
// and the throw site of each C++ exception, kept per thread for the error log.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <unwind.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>

#include "fault/fatal_report_win32.h"
#include "fault/fault_log.h"
#include "fault/stack_walk_win32.h"
#include "platform/win32_handles.h"
#include "settings/config.h"

namespace quorvel {

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
std::optional<std::filesystem::path> g_path;
LONG g_dumping = 0;

void fatal(const char* what, const CONTEXT* ctx) {
  if (InterlockedExchange(&g_dumping, 1) != 0 || g_log == INVALID_HANDLE_VALUE) return;
  write_fatal_report(g_log, what, ctx);
}

LONG WINAPI on_unhandled(EXCEPTION_POINTERS* info) {
  // Static: the heap may be what broke.
  static FixedText<512> what;
  what.clear();
  what << "unhandled exception";
  const EXCEPTION_RECORD* rec = info ? info->ExceptionRecord : nullptr;
  if (rec) {
    what << " code ";
    what.hex(rec->ExceptionCode, 8) << " at ";
    describe_pc(what, reinterpret_cast<DWORD64>(rec->ExceptionAddress));
  }
  fatal(what.c_str(), info ? info->ContextRecord : nullptr);
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
  fatal("abort", nullptr);
  std::signal(SIGABRT, SIG_DFL);
}

void on_terminate() {
  static FixedText<1024> what;
  what.clear();
  what << "std::terminate";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what << ": uncaught " << ex.what();
    } catch (...) {
      what << ": uncaught exception of unknown type";
    }
  }
  fatal(what.c_str(), nullptr);
  _exit(3);
}

// libgcc's SEH unwinder starts every C++ throw with RaiseException of this code, the exception's
// _Unwind_Exception as its one parameter; a vectored handler sees it with the thrower's context.
constexpr DWORD GCC_THROW = 0x20474343;
constexpr int THROW_FRAMES = 16;

struct ThrowSite {
  const void* unwind_header = nullptr;
  int depth = 0;
  DWORD64 pcs[THROW_FRAMES];
};

thread_local ThrowSite t_last_throw;

LONG WINAPI on_exception(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* rec = info->ExceptionRecord;
  if (rec->ExceptionCode == GCC_THROW && rec->NumberParameters >= 1) {
    ThrowSite& site = t_last_throw;
    site.unwind_header = reinterpret_cast<const void*>(rec->ExceptionInformation[0]);
    site.depth = capture_stack(*info->ContextRecord, site.pcs, THROW_FRAMES);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

std::optional<std::filesystem::path> install_fault_log(std::string_view version, std::string_view dpi_mode) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (g_path) return g_path;
  std::filesystem::path path = config_path().parent_path() / "overlay_fault.log";
  trim_fault_log(path);
  ScopedHandle file =
      adopt_file_handle(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string header = fault_log_header(version, local_time_text(), GetCurrentProcessId(), dpi_mode);
  DWORD written = 0;
  if (!WriteFile(file.get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr)) {
    return std::nullopt;
  }
  // Kept open for the life of the process: the fatal-error handler writes to it.
  HANDLE h = g_log = file.release();
  if (GetConsoleWindow() == nullptr) {
    HANDLE dup = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      ScopedHandle owned_dup(dup);
      // The descriptor takes the handle over; on failure it stays ours to close.
      int fd = _open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_WRONLY | _O_APPEND | _O_BINARY);
      if (fd >= 0) {
        owned_dup.release();
        // A windowed program may start without a valid standard error stream: reopen it on the log.
        if (_fileno(stderr) < 0) std::freopen("NUL", "wb", stderr);
        _dup2(fd, 2);
        _close(fd);
        SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
        std::setvbuf(stderr, nullptr, _IONBF, 0);
      }
    }
  }
  SetUnhandledExceptionFilter(on_unhandled);
  std::signal(SIGABRT, on_abort);
  std::set_terminate(on_terminate);
  g_path = path;
  return g_path;
}

void track_throw_sites() {
  static PVOID handler = AddVectoredExceptionHandler(0, on_exception);
  (void)handler;
}

std::string throw_site(const void* thrown) {
  const ThrowSite& site = t_last_throw;
  // libstdc++ places the thrown object right after its _Unwind_Exception header.
  if (!thrown || !site.unwind_header ||
      static_cast<const char*>(site.unwind_header) + sizeof(_Unwind_Exception) != thrown) {
    return {};
  }
  FixedText<2048> text;
  describe_stack(text, site.pcs, site.depth);
  return std::string(text.view());
}

}  // namespace quorvel
