// One run per program folder: the second is refused at once, naming the holder,
// and the folder is free again the moment the holder lets go.
#include "records/program_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "support/temp_folder.h"

namespace plindar {
namespace {

std::string OwnName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(ProgramFolderLock, ASecondTakerIsRefusedAtOnceNamingTheHolderUntilItLetsGo) {
    test::TempFolder folder;
    auto first = std::make_unique<CProgramFolderLock>();
    ASSERT_TRUE(first->TryAcquire(folder.Path(), "plindar-cli")) << first->Error();

    CProgramFolderLock second;
    EXPECT_FALSE(second.TryAcquire(folder.Path(), "plindar"));
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Error(), "the program folder " + folder.Path() + " is in use by " + OwnName() +
                                  " (PID " + std::to_string(getpid()) +
                                  "); wait until it ends, or use another --home");

    // Another folder is another lock.
    test::TempFolder other;
    CProgramFolderLock elsewhere;
    EXPECT_TRUE(elsewhere.TryAcquire(other.Path(), "plindar")) << elsewhere.Error();

    first.reset();
    EXPECT_TRUE(second.TryAcquire(folder.Path(), "plindar")) << second.Error();
}

// A holder that dies without letting go (a crash, a kill) leaves the folder free.
TEST(ProgramFolderLock, AHolderThatDiesLeavesTheFolderFree) {
    test::TempFolder folder;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CProgramFolderLock lock;
        const char taken = lock.TryAcquire(folder.Path(), "holder") ? 'y' : 'n';
        if (write(ready[1], &taken, 1) != 1) {
            _exit(1);
        }
        pause();  // until killed
        _exit(0);
    }
    close(ready[1]);
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    ASSERT_EQ(taken, 'y');
    CProgramFolderLock lock;
    EXPECT_FALSE(lock.TryAcquire(folder.Path(), "plindar-cli"));
    EXPECT_NE(lock.Error().find("(PID " + std::to_string(child) + ")"), std::string::npos)
        << lock.Error();

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(lock.TryAcquire(folder.Path(), "plindar-cli")) << lock.Error();
}

}  // namespace
}  // namespace plindar
