// Not a test: what a running Windows process holds, as Windows reports it, for the soak. Prints one line
// "pid P handles H gdi G user U threads T private_kb K working_set_kb W" for the first process whose exe
// name is the argument, or "none" when no such process runs. A figure Windows (or Wine) cannot give is -1.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <memory>

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct Found {
  DWORD pid = 0;
  DWORD threads = 0;
};

Found find(const wchar_t* exe) {
  Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snap.get() == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap.get(), &e); ok; ok = Process32NextW(snap.get(), &e)) {
    if (_wcsicmp(e.szExeFile, exe) == 0) return {e.th32ProcessID, e.cntThreads};
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  wchar_t name[MAX_PATH] = {};
  if (argc != 2 || !MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, name, MAX_PATH)) {
    std::fputs("usage: process_probe EXE_NAME\n", stderr);
    return 2;
  }
  Found f = find(name);
  if (f.pid == 0) {
    std::puts("none");
    return 0;
  }
  Handle p(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, f.pid));
  long long handles = -1, gdi = -1, user = -1, private_kb = -1, working_kb = -1;
  if (p) {
    DWORD n = 0;
    // Wine answers 0 where it keeps no count; that is not a measurement.
    if (GetProcessHandleCount(p.get(), &n) && n) handles = n;
    if (DWORD g = GetGuiResources(p.get(), GR_GDIOBJECTS)) gdi = g;
    if (DWORD u = GetGuiResources(p.get(), GR_USEROBJECTS)) user = u;
    PROCESS_MEMORY_COUNTERS_EX m{};
    if (GetProcessMemoryInfo(p.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&m), sizeof m)) {
      if (m.PrivateUsage) private_kb = static_cast<long long>(m.PrivateUsage / 1024);
      working_kb = static_cast<long long>(m.WorkingSetSize / 1024);
    }
  }
  std::printf("pid %lu handles %lld gdi %lld user %lld threads %lu private_kb %lld working_set_kb %lld\n",
              f.pid, handles, gdi, user, f.threads, private_kb, working_kb);
  return 0;
}
