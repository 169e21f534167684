// Stack walking on Windows x64 with RtlLookupFunctionEntry and RtlVirtualUnwind.
#include "fault/stack_walk_win32.h"

namespace quorvel {

int capture_stack(CONTEXT ctx, DWORD64* pcs, int max) {
  int depth = 0;
  while (depth < max && ctx.Rip != 0) {
    pcs[depth++] = ctx.Rip;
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
  return depth;
}

}  // namespace quorvel
