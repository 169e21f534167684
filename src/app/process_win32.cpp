// Platform facts on Windows: DPI awareness down its fallbacks and read back (looked up at run time, since
// older systems lack the newer calls), the named mutex of the global namespace, the second copy's message
// box, and the files shipped as RCDATA resources, listed by an index resource of "id path" lines.
#include <windows.h>

#include <sstream>

#include "app/dpi_awareness.h"
#include "app/process.h"
#include "platform/dll.h"
#include "platform/win32_handles.h"

namespace quorvel {

namespace {

class MutexToken final : public InstanceToken {
 public:
  explicit MutexToken(ScopedHandle h) : h_(std::move(h)) {}

 private:
  ScopedHandle h_;
};

std::optional<std::string> resource(const wchar_t* name) {
  HRSRC info = FindResourceW(nullptr, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return std::nullopt;
  HGLOBAL data = LoadResource(nullptr, info);
  DWORD size = SizeofResource(nullptr, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return std::nullopt;
  return std::string(static_cast<const char*>(bytes), size);
}

}  // namespace

std::string enable_dpi_awareness() {
  // The manifest's declaration takes effect before the entry runs; these calls are for a process that
  // started without it. A call made after it only fails, so none is made then.
  if (dpi_awareness_granted() == "none") {
    using ContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using AwarenessFn = HRESULT(WINAPI*)(int);
    using AwareFn = BOOL(WINAPI*)();
    auto per_monitor_v2 = [] {
      auto fn = loaded_proc<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext");
      return fn && fn(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    };
    // The awareness stays with the process when shcore is unloaded again.
    auto per_monitor = [] {
      Dll shcore(L"shcore.dll");
      auto fn = shcore.proc<AwarenessFn>("SetProcessDpiAwareness");
      return fn && fn(2) == S_OK;
    };
    auto system = [] {
      auto fn = loaded_proc<AwareFn>(L"user32.dll", "SetProcessDPIAware");
      return fn && fn();
    };
    (void)(per_monitor_v2() || per_monitor() || system());
  }
  return dpi_awareness_granted();
}

std::string dpi_awareness_granted() {
  using ThreadContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using AwarenessOfFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using EqualFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  using ProcessAwarenessFn = HRESULT(WINAPI*)(HANDLE, int*);
  using AwareFn = BOOL(WINAPI*)();
  DpiReadings readings;
  auto thread_context = loaded_proc<ThreadContextFn>(L"user32.dll", "GetThreadDpiAwarenessContext");
  auto awareness_of = loaded_proc<AwarenessOfFn>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
  if (thread_context && awareness_of) {
    DPI_AWARENESS_CONTEXT context = thread_context();
    readings.context_awareness = static_cast<int>(awareness_of(context));
    auto equal = loaded_proc<EqualFn>(L"user32.dll", "AreDpiAwarenessContextsEqual");
    readings.context_is_per_monitor_v2 = equal && equal(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  }
  Dll shcore(L"shcore.dll");
  int awareness = 0;
  if (auto fn = shcore.proc<ProcessAwarenessFn>("GetProcessDpiAwareness");
      fn && fn(nullptr, &awareness) == S_OK) {
    readings.process_awareness = awareness;
  }
  if (auto fn = loaded_proc<AwareFn>(L"user32.dll", "IsProcessDPIAware"))
    readings.process_dpi_aware = fn() != FALSE;
  return std::string(dpi_mode_name(readings));
}

std::unique_ptr<InstanceToken> claim_single_instance() {
  ScopedHandle h(CreateMutexW(nullptr, TRUE, SINGLE_INSTANCE_NAME));
  DWORD err = GetLastError();
  if (!h || err == ERROR_ALREADY_EXISTS) return nullptr;
  return std::make_unique<MutexToken>(std::move(h));
}

void show_already_running() {
  MessageBoxW(nullptr, L"The overlay is already running.\n\nPress F7 to open its settings, or F8 to quit it.",
              L"Quorvel Timers", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

std::unique_ptr<AssetFolder> shipped_files() {
  auto folder = std::make_unique<MemoryAssetFolder>();
  auto index = resource(L"QUORVEL_ASSET_INDEX");
  if (!index) return folder;
  std::istringstream lines(*index);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto space = line.find(' ');
    if (space == std::string::npos) continue;
    int id = std::atoi(line.substr(0, space).c_str());
    if (id <= 0 || id > 65535) continue;
    if (auto bytes = resource(MAKEINTRESOURCEW(id))) folder->add(line.substr(space + 1), std::move(*bytes));
  }
  return folder;
}

}  // namespace quorvel
