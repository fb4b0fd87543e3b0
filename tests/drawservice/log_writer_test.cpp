#include "drawservice/log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace quorsa::drawservice {
namespace {

// The whole lines in `text`, in order; a piece without its line break at the
// end is not one.
std::vector<std::string> wholeLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        lines.push_back(text.substr(from, end - from));
    }
    return lines;
}

std::string drain(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST(LogWriter, ASinkThatIsNotReadCostsLinesNeverTheWriterAndEveryLineIsAccountedFor) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    constexpr int kLines = 40'000;
    std::atomic<int> reported{0};
    std::uint64_t dropped = 0;
    {
        LogWriter log(pipeFds[1], [&] { ++reported; },
                      LogWriterOptions{.queueBytes = 64 * 1024,
                                       .flushOnStop = std::chrono::milliseconds(100)});
        // Nobody reads the pipe while this runs: were a write to wait on it,
        // this loop would never end.
        for (int i = 0; i < kLines; ++i) {
            log.write("line " + std::to_string(i));
        }
        dropped = log.dropped();
        EXPECT_GT(dropped, 0u);
    }  // ends, the pipe still full
    const std::vector<std::string> lines = wholeLines(drain(pipeFds[0]));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);

    // What arrived are whole lines, in order, none twice.
    int last = -1;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind("line ", 0), 0u) << line;
        const int n = std::stoi(line.substr(5));
        ASSERT_GT(n, last);
        last = n;
    }
    EXPECT_FALSE(lines.empty());
    // Every line was either written or counted as dropped, the ones dropped
    // at the stop included.
    EXPECT_EQ(lines.size() + static_cast<std::size_t>(reported.load()),
              static_cast<std::size_t>(kLines));
    EXPECT_GE(static_cast<std::uint64_t>(reported.load()), dropped);
}

TEST(LogWriter, AReadSinkGetsEveryLineAndTheStopWritesWhatIsQueued) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::string text;
    std::atomic<int> reported{0};
    {
        LogWriter log(pipeFds[1], [&] { ++reported; });
        for (int i = 0; i < 300; ++i) {
            log.write("line " + std::to_string(i));
        }
    }  // 300 short lines fit in the pipe: all written by the stop
    text = drain(pipeFds[0]);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    const std::vector<std::string> lines = wholeLines(text);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 299");
    EXPECT_EQ(reported.load(), 0);
}

TEST(LogWriter, ASinkThatIsGoneCostsLinesAndNothingElse) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);  // nobody will ever read: writes fail with EPIPE
    std::atomic<int> reported{0};
    {
        LogWriter log(pipeFds[1], [&] { ++reported; });
        for (int i = 0; i < 100; ++i) {
            log.write("line");
        }
    }
    ::close(pipeFds[1]);
    EXPECT_EQ(reported.load(), 100);
}

}  // namespace
}  // namespace quorsa::drawservice
