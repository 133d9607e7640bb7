// Thread names through pthread_setname_np.
#include "records/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace plindar {

namespace {

// The kernel's limit, its terminating zero included.
constexpr size_t kThreadNameBytes = 16;

}  // namespace

void NameThisThread(const char* name) {
    char kept[kThreadNameBytes] = {};
    std::strncpy(kept, name, sizeof(kept) - 1);
    pthread_setname_np(pthread_self(), kept);
}

}  // namespace plindar
