// Thread names on Linux: pthread_setname_np (names are cut to the 15 characters the kernel keeps).

#include <pthread.h>

#include <string>

#include "sync/thread_name.h"

namespace quorvel {

void set_current_thread_name(const char* name) {
  pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
}

}  // namespace quorvel
