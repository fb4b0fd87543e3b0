#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "support.h"

namespace quorsa::drawservice {
namespace {

// Services (or a service and an import) opening a fresh file at the same
// moment: one turns it to WAL and sets it up, the others wait their turn
// instead of failing with "database is locked". Processes of their own, as
// SQLite's locks between processes are what is at stake; they start together
// at a gate in shared memory.
TEST(SqliteStore, ProcessesOpeningAFreshFileAtOnceAllOpenIt) {
    testing::TempDir dir;
    constexpr int kOpeners = 4;
    auto* gate = static_cast<std::atomic<int>*>(
        ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
               -1, 0));
    ASSERT_NE(gate, MAP_FAILED);
    int failed = 0;
    for (int round = 0; round < 150; ++round) {
        const std::string file = dir.file("fresh" + std::to_string(round) + ".db");
        gate->store(0);
        std::vector<pid_t> openers;
        for (int i = 0; i < kOpeners; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ++*gate;
                while (gate->load() < kOpeners) {
                }
                std::string error;
                auto store = DrawStore::open(file, error);
                DrawsKind kind = DrawsKind::Simulated;
                const bool opened = store && store->setUp(kind, kind, error);
                if (!opened) {
                    std::fprintf(stderr, "round %d: %s\n", round, error.c_str());
                }
                ::_exit(opened ? 0 : 1);
            }
            openers.push_back(pid);
        }
        for (const pid_t pid : openers) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        }
    }
    ::munmap(gate, sizeof(std::atomic<int>));
    EXPECT_EQ(failed, 0) << "of " << 150 * kOpeners << " opens";
}

}  // namespace
}  // namespace quorsa::drawservice
