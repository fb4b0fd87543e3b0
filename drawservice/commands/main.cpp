// draw-service: the draw service the client talks to on this machine.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "drawservice/commands/command_line.h"
#include "drawservice/commands/csv_import.h"
#include "drawservice/draw_service.h"
#include "drawservice/store/draw_store.h"
#include "drawservice/front/http_front.h"
#include "drawservice/log_writer.h"
#include "drawservice/commands/real_draw.h"
#include "drawservice/secure_random.h"
#include "drawservice/schedule/wall_clock.h"

namespace {

using namespace quorsa::drawservice;

int fail(const std::string& message) {
    std::fprintf(stderr, "draw-service: %s\n", message.c_str());
    return 1;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int runImport(DrawStore& store, const std::string& csvFile) {
    std::ifstream in(csvFile, std::ios::binary);
    if (!in) {
        return fail("cannot read " + csvFile);
    }
    std::ostringstream text;
    text << in.rdbuf();
    ImportResult result;
    std::string error;
    if (!importDrawCsv(store, text.str(), nowSeconds(), result, error)) {
        return fail("nothing imported: " + error);
    }
    for (const ImportProblem& problem : result.problems) {
        std::fprintf(stderr, "%s:%zu: %s (refused)\n", csvFile.c_str(), problem.line,
                     problem.message.c_str());
    }
    std::printf("imported %zu draws, %zu already stored, refused %zu lines\n", result.imported,
                result.alreadyStored, result.problems.size());
    return result.problems.empty() ? 0 : 1;
}

int runPublish(DrawStore& store, const CommandLine& line) {
    std::string why;
    auto draw = checkRealDraw(line.issue, line.drawTime, line.numbers, nowSeconds(), why);
    if (!draw) {
        return fail("publish refused: " + why);
    }
    const auto seed = randomSeed();
    if (!seed) {
        return fail("publish failed: the secure random generator failed");
    }
    draw->seed = *seed;
    std::vector<CheckedAdd> results;
    std::string error;
    if (!store.addChecked({*draw}, results, error) || results.size() != 1) {
        return fail("publish failed: " + error);
    }
    switch (results.front().outcome) {
    case CheckedAdd::Outcome::Added:
        std::printf("published %s\n", describeDraw(*draw).c_str());
        return 0;
    case CheckedAdd::Outcome::AlreadyStored:
        std::printf("already published %s\n", describeDraw(results.front().stored).c_str());
        return 0;
    case CheckedAdd::Outcome::Conflict:
        break;
    }
    return fail("publish refused: issue " + draw->issue() + " is already published as " +
                describeDraw(results.front().stored));
}

// Draws each slot when it falls due, so the store follows the schedule even
// while nobody asks.
class Ticker {
public:
    Ticker(DrawStore& store, DrawService& service, bool leading, LogWriter& log)
        : m_store(store),
          m_service(service),
          m_leading(leading),
          m_log(log),
          m_thread([this] { run(); }) {}
    ~Ticker() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            lock.unlock();
            std::string error;
            const bool leading = m_store.holdLead(error);
            if (!error.empty()) {
                m_log.write("draw-service: " + error);
                error.clear();
            }
            if (leading != m_leading) {
                m_leading = leading;
                m_service.setLeading(leading);
                m_log.write(leading ? "draw-service: this instance keeps the schedule"
                                    : "draw-service: another instance keeps the schedule");
            }
            if (!m_service.catchUp(error)) {
                m_log.write("draw-service: cannot store draws: " + error);
            }
            const auto dueIn = std::chrono::seconds(m_service.nextDue()) -
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch());
            const auto wait = std::clamp<std::chrono::milliseconds>(
                std::chrono::duration_cast<std::chrono::milliseconds>(dueIn),
                std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
            lock.lock();
            m_wake.wait_for(lock, wait, [this] { return m_stopping; });
        }
    }

    DrawStore& m_store;
    DrawService& m_service;
    bool m_leading;
    LogWriter& m_log;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// Every held connection is a descriptor: take all the system allows.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int runService(DrawStore& store, const CommandLine& line) {
    // SIGTERM and SIGINT are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    WallClock clock;
    ServiceConfig config;
    config.announceVersion = line.announceVersion;
    config.simulate = line.simulate;
    const DrawSchedule schedule =
        line.demoInterval > 0 ? DrawSchedule::demo(line.demoInterval) : DrawSchedule::real();
    DrawService service(store, schedule, clock, config);
    std::string error;
    const bool leading = store.holdLead(error);
    if (!error.empty()) {
        return fail(error);
    }
    service.setLeading(leading);
    std::fprintf(stderr, "draw-service: %s\n",
                 leading ? "this instance keeps the schedule" : "another instance keeps the schedule");
    if (!service.catchUp(error)) {
        return fail("cannot store draws: " + error);
    }
    // From here on nothing writes to standard error directly: a sink that
    // blocks must not hold the service.
    LogWriter log(STDERR_FILENO, [&service] { service.metrics().logLineDropped(); });
    FrontOptions options;
    options.host = line.host;
    options.port = line.port;
    options.downloadDir = line.downloadDir;
    options.trustedProxies = line.trustedProxies;
    options.perAddress = line.perAddress;
    HttpFront front(service, options, [&log](const std::string& text) { log.write(text); });
    if (!front.bind(error)) {
        return fail(error);
    }
    const bool v6 = line.host.find(':') != std::string::npos;
    std::printf("listening on %s%s%s:%d\n", v6 ? "[" : "", line.host.c_str(), v6 ? "]" : "",
                front.port());
    std::fflush(stdout);

    Ticker ticker(store, service, leading, log);
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
    std::thread serving([&] {
        if (!front.serve() && !stopping) {
            // Wakes the sigwait below.
            failed = true;
            ::kill(::getpid(), SIGTERM);
        }
    });
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    stopping = true;
    front.stop();
    serving.join();
    if (failed) {
        log.write("draw-service: the server could not start");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, line, error)) {
        std::fprintf(stderr, "draw-service: %s\n%s", error.c_str(), usageText());
        return 2;
    }
    if (line.mode == CommandLine::Mode::Help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    std::string location = line.database;
    if (location.empty()) {
        location = line.dataFile.empty() ? defaultDataFile() : line.dataFile;
        std::error_code ec;
        const auto folder = std::filesystem::path(location).parent_path();
        if (!folder.empty()) {
            std::filesystem::create_directories(folder, ec);
        }
    }
    auto store = DrawStore::open(location, error);
    if (!store) {
        return fail(error);
    }
    switch (line.mode) {
    case CommandLine::Mode::Import:
        return runImport(*store, line.csvFile);
    case CommandLine::Mode::Publish:
        return runPublish(*store, line);
    default:
        return runService(*store, line);
    }
}
