#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "drawservice/draw_service.h"
#include "drawservice/front/http_front.h"
#include "platform/time_source.h"

namespace quorsa::drawservice::testing {

using Json = nlohmann::json;

// A clock the test moves; safe to read from the server's threads.
class TestClock final : public platform::TimeSource {
public:
    explicit TestClock(std::int64_t unixSeconds) : m_ms(unixSeconds * 1000) {}
    std::int64_t unixMillis() const override { return m_ms.load(); }
    std::uint32_t tickCount() const override { return static_cast<std::uint32_t>(m_ms.load()); }
    void advanceSeconds(std::int64_t s) { m_ms += s * 1000; }
    void setSeconds(std::int64_t s) { m_ms = s * 1000; }

private:
    std::atomic<std::int64_t> m_ms;
};

// A fresh folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A store whose newest draws, change mark and failures the test sets, counting
// reads. While `hold()` is in force its reads wait (a store that hangs).
class ScriptedStore final : public DrawStore {
public:
    bool state(StoreState& out, std::string&) override {
        out = {true, !draws.empty(), DrawsKind::Simulated};
        return true;
    }
    bool setUp(DrawsKind, DrawsKind& recorded, std::string&) override {
        recorded = DrawsKind::Simulated;
        return true;
    }
    bool setsUpWhenServing() const override { return true; }
    bool recent(int count, std::vector<StoredDraw>& out, std::string& error) override;
    bool addDrawn(const std::vector<StoredDraw>& more, std::size_t& added,
                  std::string& error) override;
    bool addChecked(const std::vector<StoredDraw>&, std::vector<CheckedAdd>&,
                    std::string& error) override {
        error = "not here";
        return false;
    }
    std::int64_t count() override { return static_cast<std::int64_t>(draws.size()); }
    ChangeMark changeMark() override { return mark; }
    bool holdLead(std::string&) override { return true; }
    void releaseLead() override {}

    // Reads wait from now until release().
    void hold();
    void release();
    // True once a read is waiting.
    bool readWaiting();

    std::vector<StoredDraw> draws;  // newest first
    ChangeMark mark;
    bool fail = false;
    std::atomic<int> reads{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_waiting = false;
};

// A draw of 2026-12-11 with issue seq `seq` at `unix`.
StoredDraw drawAt(const std::string& seq, std::int64_t unix);

// A store opened and set up for `kind`; fails the test (and aborts) otherwise.
std::unique_ptr<DrawStore> openStore(const std::string& location,
                                     DrawsKind kind = DrawsKind::Simulated);

// The client's side of the protocol, as the client's transport does it.
std::string handshakeBody();
std::string callBody(const std::string& key, std::int32_t rand, const std::string& funname,
                     const std::vector<std::string>& param);
// The envelope's "data" of init and newestdraw, decoded and parsed.
Json decodedData(const Json& answer, std::int32_t rand);

// The draw service over loopback on a free port, in this process.
class LiveService {
public:
    LiveService(const std::string& dataFile, DrawSchedule schedule, std::int64_t nowSeconds,
                FrontOptions options = {}, ServiceConfig config = {});
    ~LiveService();
    int port() const { return m_front->port(); }
    TestClock& clock() { return m_clock; }
    DrawService& service() { return *m_service; }
    // The ticker's round: draws what the clock says is due and reads it.
    void tick();
    // The log so far, once it has at least `atLeast` lines (the line of a
    // request is written just after its answer) or 5 s have passed.
    std::vector<std::string> logLines(std::size_t atLeast = 0);

private:
    TestClock m_clock;
    std::unique_ptr<DrawStore> m_store;
    std::unique_ptr<DrawService> m_service;
    std::unique_ptr<HttpFront> m_front;
    std::thread m_thread;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// The draw-service executable, started by a test; killed at the end unless it
// ended before.
class Program {
public:
    // `stderrFile` empty: standard error is a pipe that nobody reads.
    Program(const std::vector<std::string>& args, const std::string& stderrFile,
            std::vector<std::string> extraEnv = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Everything on stdout until a line ends, it closes or `seconds` pass.
    std::string readLine(int seconds = 10);
    // Exit code after `signal` (0: just wait), or -1 when it did not end
    // within `seconds` (128 + N for a death by signal N).
    int finish(int signal = 0, int seconds = 10);
    // Sends `signal` and leaves the program running (SIGSTOP, SIGCONT).
    void signal(int signal);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_unreadErr = -1;  // held open, never read
};

std::string fileText(const std::string& path);
// The port of a "listening on 127.0.0.1:PORT" line.
int portOf(const std::string& line);
// A complete call (handshake and call) on the service at `port`; null when no answer came.
Json serviceCall(int port, const std::string& funname, const std::vector<std::string>& param,
                 std::int32_t rand);
std::string newestIssue(int port);
// Polls /newphase.txt until `wanted` says yes (true) or 30 s pass (false).
bool awaitNewestIssue(int port, const std::function<bool(const std::string&)>& wanted);
// Until `file` holds `text` `times` times (true) or 30 s pass (false).
bool awaitText(const std::string& file, const std::string& text, int times = 1);

// 2026-12-11 12:00:00 Beijing time.
inline constexpr std::int64_t kNoonBeijing = 1'796'961'600;

}  // namespace quorsa::drawservice::testing
