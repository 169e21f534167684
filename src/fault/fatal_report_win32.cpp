// The fatal-error report: every thread's return addresses are copied while it is suspended, and only
// turned into text (module names, offsets) once all of them run again.
#include "fault/fatal_report_win32.h"

#include <tlhelp32.h>

#include "fault/stack_walk_win32.h"
#include "platform/win32_handles.h"

namespace quorvel {

namespace {

constexpr int MAX_THREADS = 128;
constexpr int MAX_FRAMES = 48;

struct ThreadStack {
  DWORD id;
  int depth;
  DWORD64 pcs[MAX_FRAMES];
};

// Static, not on the stack: a crash may come from a stack overflow, and the table is about 50 KiB.
ThreadStack g_stacks[MAX_THREADS];

template <std::size_t N>
void write(HANDLE log, const FixedText<N>& text) {
  DWORD written = 0;
  WriteFile(log, text.view().data(), static_cast<DWORD>(text.view().size()), &written, nullptr);
}

// Copies the stacks of the process's other threads into g_stacks, one suspended thread at a time.
int capture_other_threads(DWORD self) {
  ScopedHandle snap = adopt_file_handle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snap) return 0;
  int count = 0;
  THREADENTRY32 te{};
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap.get(), &te); ok && count < MAX_THREADS;
       ok = Thread32Next(snap.get(), &te)) {
    if (te.th32OwnerProcessID != GetCurrentProcessId() || te.th32ThreadID == self) continue;
    ScopedHandle t(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                              te.th32ThreadID));
    if (!t) continue;
    ThreadStack& s = g_stacks[count];
    s.id = te.th32ThreadID;
    s.depth = 0;
    if (SuspendThread(t.get()) != static_cast<DWORD>(-1)) {
      CONTEXT ctx{};
      ctx.ContextFlags = CONTEXT_FULL;
      if (GetThreadContext(t.get(), &ctx)) s.depth = capture_stack(ctx, s.pcs, MAX_FRAMES);
      ResumeThread(t.get());
      ++count;
    }
  }
  return count;
}

}  // namespace

void write_fatal_report(HANDLE log, const char* what, const CONTEXT* own) {
  static FixedText<8192> text;
  text.clear();
  text << "\r\nFATAL: " << what << "\r\n";
  write(log, text);

  DWORD self = GetCurrentThreadId();
  CONTEXT here;
  if (!own) {
    RtlCaptureContext(&here);
    own = &here;
  }
  static DWORD64 own_pcs[MAX_FRAMES];
  int own_depth = capture_stack(*own, own_pcs, MAX_FRAMES);
  text.clear();
  text << "thread ";
  text.dec(self) << " (current):\r\n";
  describe_stack(text, own_pcs, own_depth);
  write(log, text);

  int count = capture_other_threads(self);
  for (int i = 0; i < count; ++i) {
    text.clear();
    text << "thread ";
    text.dec(g_stacks[i].id) << ":\r\n";
    describe_stack(text, g_stacks[i].pcs, g_stacks[i].depth);
    write(log, text);
  }
}

}  // namespace quorvel
