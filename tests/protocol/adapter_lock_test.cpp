// One scan or run per adapter across program folders and users: the second taker
// is refused naming the holder, and the adapter is free once the holder lets go.
#include "protocol/adapter_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace plindar {
namespace {

// A name no real adapter has, unique to this test process.
std::string TestAdapter(const char* tag) {
    return std::string(tag) + std::to_string(getpid() % 100000);
}

TEST(AdapterLock, ASecondRunOnTheAdapterIsRefusedNamingTheHolder) {
    const std::string adapter = TestAdapter("lk");
    auto holder = std::make_unique<CAdapterLock>();
    ASSERT_TRUE(holder->TryAcquire(adapter)) << holder->Error();
    EXPECT_TRUE(holder->TryAcquire(adapter)) << "taking its own lock again changes nothing";

    std::ifstream comm("/proc/self/comm");
    std::string program;
    std::getline(comm, program);
    CAdapterLock second;
    EXPECT_FALSE(second.TryAcquire(adapter));
    EXPECT_EQ(second.Error(), "adapter '" + adapter + "' is in use by " + program + " (PID " +
                                  std::to_string(getpid()) + "); wait until its scan or run ends");
    // Another adapter is another segment.
    EXPECT_TRUE(second.TryAcquire(TestAdapter("ot"))) << second.Error();

    // Moving to another adapter lets go of the first.
    ASSERT_TRUE(holder->TryAcquire(TestAdapter("mv"))) << holder->Error();
    CAdapterLock third;
    EXPECT_TRUE(third.TryAcquire(adapter)) << third.Error();
    holder.reset();
    EXPECT_TRUE(third.TryAcquire(TestAdapter("mv"))) << third.Error();
}

}  // namespace
}  // namespace plindar
