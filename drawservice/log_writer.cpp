/*
 * Queues log lines in a string under a mutex and writes them from one thread. run() swaps the
 * whole queue into a private batch, writes it in PIPE_BUF pieces whenever poll reports the
 * descriptor writable, and only then takes the next queue. m_unwritten tells write() how much of
 * the batch is pending, so queue and batch together stay under queueBytes. Lines that cannot be
 * queued, cannot be written, or are left at the stop deadline are counted and reported once per
 * line.
 */
#include "drawservice/log_writer.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace quorsa::drawservice {
namespace {

// Up to PIPE_BUF bytes go into a pipe that polls writable without blocking.
constexpr std::size_t kPiece = PIPE_BUF;
// The poll timeout bounds how late the writer notices the stop deadline while the sink stays
// unwritable.
constexpr int kPollMillis = 50;

}  // namespace

LogWriter::LogWriter(int fd, std::function<void()> onDropped, LogWriterOptions options)
    : m_fd(fd), m_onDropped(std::move(onDropped)), m_options(options), m_thread([this] { run(); }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LogWriter::write(std::string_view line) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping &&
            m_queued.size() + m_unwritten + line.size() + 1 <= m_options.queueBytes) {
            const bool wasEmpty = m_queued.empty();
            m_queued.append(line).push_back('\n');
            // The writer waits only on an empty queue, so only the first line after one needs a
            // wake-up.
            if (wasEmpty) {
                m_wake.notify_one();
            }
            return;
        }
        ++m_dropped;
    }
    // The callback runs without the mutex held.
    if (m_onDropped) {
        m_onDropped();
    }
}

std::uint64_t LogWriter::dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void LogWriter::drop(std::size_t lines) {
    if (lines == 0) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_dropped += lines;
    }
    if (m_onDropped) {
        for (std::size_t i = 0; i < lines; ++i) {
            m_onDropped();
        }
    }
}

void LogWriter::run() {
    using Clock = std::chrono::steady_clock;
    // A sink nobody reads any more fails the write (EPIPE) instead of
    // ending the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::string batch;
    std::size_t written = 0;
    bool stopping = false;
    Clock::time_point giveUpAt{};
    // A partly written line counts as lost, since its tail never reaches the sink.
    const auto unwrittenLines = [&] {
        return static_cast<std::size_t>(
            std::count(batch.begin() + static_cast<std::ptrdiff_t>(written), batch.end(), '\n'));
    };
    for (;;) {
        if (written == batch.size()) {
            batch.clear();
            written = 0;
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queued.empty(); });
            batch.swap(m_queued);
            m_unwritten = batch.size();
            if (m_stopping && !stopping) {
                stopping = true;
                giveUpAt = Clock::now() + m_options.flushOnStop;
            }
            if (batch.empty()) {
                return;  // stopping with nothing left
            }
        }
        pollfd sink{m_fd, POLLOUT, 0};
        const int ready = ::poll(&sink, 1, kPollMillis);
        // An interrupted poll is simply retried; any other poll failure drops the batch.
        bool broken = ready < 0 && errno != EINTR;
        if (ready > 0 && (sink.revents & POLLOUT) != 0) {
            const std::size_t piece = std::min(kPiece, batch.size() - written);
            const ssize_t n = ::write(m_fd, batch.data() + written, piece);
            // A zero-byte write or EAGAIN leaves written unchanged, and the piece is tried again
            // on the next round.
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                broken = true;
            }
        } else if (ready > 0) {
            broken = true;  // POLLERR, POLLHUP, POLLNVAL: nobody will read it
        }
        if (broken) {
            drop(unwrittenLines());
            written = batch.size();
        }
        {
            std::lock_guard lock(m_mutex);
            // Publishing the shrinking remainder frees room in the queue for write() while a long
            // batch is still going out.
            m_unwritten = batch.size() - written;
            if (m_stopping && !stopping) {
                stopping = true;
                giveUpAt = Clock::now() + m_options.flushOnStop;
            }
        }
        // Past the stop deadline, lines in the batch and any queued since are dropped together, so
        // the destructor's join returns.
        if (stopping && Clock::now() >= giveUpAt) {
            std::size_t lost = unwrittenLines();
            {
                std::lock_guard lock(m_mutex);
                lost += static_cast<std::size_t>(
                    std::count(m_queued.begin(), m_queued.end(), '\n'));
                m_queued.clear();
            }
            drop(lost);
            return;
        }
    }
}

}  // namespace quorsa::drawservice
