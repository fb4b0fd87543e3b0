#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The service's log: lines are queued and written by a thread of its own, so
// a sink that blocks (a pipe nobody reads, a stalled terminal) costs lines,
// never a request or the shutdown. Lines that do not fit in the queue are
// dropped and counted.
namespace quorsa::drawservice {

struct LogWriterOptions {
    // Lines waiting to be written, at most (about 3,000 request lines).
    std::size_t queueBytes = 256 * 1024;
    // On stop, how long the lines still queued may take to be written.
    std::chrono::milliseconds flushOnStop{500};
};

class LogWriter {
public:
    // Writes to `fd` (not closed here); `onDropped` is called once per line lost.
    explicit LogWriter(int fd, std::function<void()> onDropped = {},
                       LogWriterOptions options = {});
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues `line` and a line break; never waits on the sink.
    void write(std::string_view line);
    std::uint64_t dropped() const;

private:
    void run();
    void drop(std::size_t lines);

    const int m_fd;
    const std::function<void()> m_onDropped;
    const LogWriterOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_queued;
    std::size_t m_unwritten = 0;  // of the lines the writer took from the queue
    bool m_stopping = false;
    std::uint64_t m_dropped = 0;
    std::thread m_thread;
};

}  // namespace quorsa::drawservice
