#pragma once
// Names the calling thread for debuggers and fault dumps. Best effort: silently ignored where unsupported.

namespace quorvel {

void set_current_thread_name(const char* name);

}  // namespace quorvel
