// Platform facts on Windows: DPI awareness down its fallbacks (looked up at run time, since older
// systems lack the newer calls), the named mutex of the global namespace, the second copy's message box,
// and the files shipped as RCDATA resources, listed by an index resource of "id path" lines.
#include <windows.h>

#include <sstream>

#include "app/platform.h"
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

std::string _enable_dpi_awareness() {
  using ContextFn = BOOL(WINAPI*)(HANDLE);
  using AwarenessFn = HRESULT(WINAPI*)(int);
  using AwareFn = BOOL(WINAPI*)();
  if (auto fn = loaded_proc<ContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    if (fn(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) return "per-monitor-v2";
  }
  // The awareness stays with the process when shcore is unloaded again.
  Dll shcore(L"shcore.dll");
  if (auto fn = shcore.proc<AwarenessFn>("SetProcessDpiAwareness")) {
    if (fn(2) == S_OK) return "per-monitor";
  }
  if (auto fn = loaded_proc<AwareFn>(L"user32.dll", "SetProcessDPIAware")) {
    if (fn()) return "system";
  }
  return "none";
}

std::unique_ptr<InstanceToken> _claim_single_instance() {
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
