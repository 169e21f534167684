#pragma once
// The fatal-error report on Windows, apart from the handlers that call it so a test can run it on a
// living process.

#include <windows.h>

namespace quorvel {

// Writes "FATAL: {what}" and the stack of every thread of the process to `log`; `own` is the failing
// thread's context, or null for the caller's. Each other thread is suspended only while its stack is
// copied into a preallocated table, and nothing here allocates at all: the heap may be broken, or its
// lock held by a suspended thread.
void write_fatal_report(HANDLE log, const char* what, const CONTEXT* own);

}  // namespace quorvel
