// draw-service: the draw service the client talks to on this machine.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "drawservice/schedule/ticker.h"
#include "drawservice/schedule/wall_clock.h"
#include "drawservice/store/store_check.h"

namespace {

using namespace quorsa::drawservice;

// Prints the message with the program prefix on standard error and yields exit status 1.
int fail(const std::string& message) {
    std::fprintf(stderr, "draw-service: %s\n", message.c_str());
    return 1;
}

// Whole seconds since the Unix epoch from the system clock; checks of draw times compare against
// this.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The whole of a regular file; false and `error` for anything else (a
// folder, a device, a file that cannot be read).
bool readCsvFile(const std::string& path, std::string& text, std::string& error) {
    // stat comes first so that a folder or device is refused before ifstream tries to read it.
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    // Binary mode keeps '\r' bytes, which the CSV parser trims itself.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    if (!in || in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    text = out.str();
    return true;
}

int runImport(DrawStore& store, const std::string& csvFile, const std::string& csvText) {
    ImportResult result;
    std::string error;
    if (!importDrawCsv(store, csvText, nowSeconds(), result, error)) {
        return fail("nothing imported: " + error);
    }
    for (const ImportProblem& problem : result.problems) {
        std::fprintf(stderr, "%s:%zu: %s (refused)\n", csvFile.c_str(), problem.line,
                     problem.message.c_str());
    }
    std::printf("imported %zu draws, %zu already stored, refused %zu lines\n", result.imported,
                result.alreadyStored, result.problems.size());
    // Exit status 1 whenever any line was refused, even though the accepted draws are already
    // stored.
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
    // Any result count other than one is treated as a store failure.
    if (!store.addChecked({*draw}, results, error) || results.size() != 1) {
        return fail("publish failed: " + error);
    }
    switch (results.front().outcome) {
    case CheckedAdd::Outcome::Added:
        std::printf("published %s\n", describeDraw(*draw).c_str());
        return 0;
    // Publishing the very same draw again is not an error, so a repeated publish exits 0.
    case CheckedAdd::Outcome::AlreadyStored:
        std::printf("already published %s\n", describeDraw(results.front().stored).c_str());
        return 0;
    case CheckedAdd::Outcome::Conflict:
        break;
    }
    // Reached only for Conflict: the issue is stored with a different time or numbers, and the
    // stored draw is never replaced.
    return fail("publish refused: issue " + draw->issue() + " is already published as " +
                describeDraw(results.front().stored));
}

// Every held connection is a descriptor: take all the system allows.
void raiseDescriptorLimit() {
    // The soft limit is raised to the hard limit. A failing setrlimit is ignored, and the service
    // runs with the old limit.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int runService(DrawStore& store, const std::string& storeName, const CommandLine& line) {
    // SIGTERM and SIGINT are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a socket the client closed fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    WallClock clock;
    ServiceConfig config;
    config.announceVersion = line.announceVersion;
    config.simulate = line.simulate;
    config.publicUrl = line.publicUrl;
    const DrawSchedule schedule =
        line.demoInterval > 0 ? DrawSchedule::demo(line.demoInterval) : DrawSchedule::real();
    DrawService service(store, schedule, clock, config);
    // From here on nothing writes to standard error directly but the
    // refusals of the start below, which come before any request: a sink
    // that blocks must not hold the service.
    LogWriter log(STDERR_FILENO, [&service] { service.metrics().logLineDropped(); });
    const auto logLine = [&log](const std::string& text) { log.write("draw-service: " + text); };
    FrontOptions options;
    options.host = line.host;
    options.port = line.port;
    options.downloadDir = line.downloadDir;
    options.trustedProxies = line.trustedProxies;
    options.perAddress = line.perAddress;
    HttpFront front(service, options, [&log](const std::string& text) { log.write(text); });
    // Everything that can refuse the start comes before the first draw is
    // written: the port, then the kind of draws the store holds.
    std::string error;
    // Binding comes first, so a taken port refuses the start before the store is checked.
    if (!front.bind(error)) {
        return fail(error);
    }
    std::string note;
    // The store is checked against the use this instance makes of it: simulated serving or real
    // serving.
    if (!checkStoreFor(store, line.simulate ? StoreUse::ServeSimulated : StoreUse::ServeReal,
                       storeName, error, note)) {
        return fail(error);
    }
    if (!note.empty()) {
        logLine(note);
    }
    if (!line.simulate) {
        logLine("this instance serves real draws and writes none");
    }

    Ticker ticker(service, logLine);
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
    // serve() blocks until stop(). A false return that stop() did not cause becomes a failed start
    // and is signalled to the main thread.
    std::thread serving([&] {
        if (!front.serve() && !stopping) {
            // Wakes the sigwait below.
            failed = true;
            ::kill(::getpid(), SIGTERM);
        }
    });
    // Polls every millisecond until the front answers or the serving thread has already failed.
    while (!front.running() && !failed) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!failed) {
        // The first draws are made and read while the port already answers.
        ticker.tick();
        ticker.start();
        // A colon in the host marks an IPv6 address, which is printed in brackets, for example
        // [::1]:19300.
        const bool v6 = line.host.find(':') != std::string::npos;
        std::printf("listening on %s%s%s:%d\n", v6 ? "[" : "", line.host.c_str(), v6 ? "]" : "",
                    front.port());
        // Flushed so that a process reading standard output through a pipe sees the address at
        // once.
        std::fflush(stdout);
    }
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    // stopping is set before stop(), so the serving thread's false return from a requested stop is
    // not taken as a failure.
    stopping = true;
    front.stop();
    // Shutdown order: the front stops taking requests and its thread is joined, then the ticker
    // stops, then the service steps down.
    serving.join();
    ticker.stop();
    service.stepDown();
    if (failed) {
        logLine("the server could not start");
        return 1;
    }
    return 0;
}

int runInitDb(DrawStore& store, const std::string& storeName, const CommandLine& line) {
    std::string error;
    std::string message;
    // init-db records the kind of draws from --no-simulate: real when it is given, simulated
    // otherwise.
    if (!initStore(store, line.simulate ? DrawsKind::Simulated : DrawsKind::Real, storeName, error,
                   message)) {
        return fail("init-db: " + error);
    }
    std::printf("%s\n", message.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Arguments without the program name.
    const std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine line;
    std::string error;
    if (!parseCommandLine(args, line, error)) {
        std::fprintf(stderr, "draw-service: %s\n%s", error.c_str(), usageText());
        // Exit status 2 separates a bad command line, shown with the usage text, from failures at
        // run time, which give 1.
        return 2;
    }
    if (line.mode == CommandLine::Mode::Help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    // A CSV that cannot be read is refused before the store is touched.
    std::string csvText;
    // Only import reads a file, and it does so before the store is opened.
    if (line.mode == CommandLine::Mode::Import && !readCsvFile(line.csvFile, csvText, error)) {
        return fail("nothing imported: " + error);
    }
    // A database URL is used as it stands; otherwise a file path is used, and its folder is
    // created first.
    std::string location = line.database;
    if (location.empty()) {
        location = line.dataFile.empty() ? defaultDataFile() : line.dataFile;
        std::error_code ec;
        const auto folder = std::filesystem::path(location).parent_path();
        if (!folder.empty()) {
            // The error_code overload keeps create_directories from throwing; the error is not
            // examined here.
            std::filesystem::create_directories(folder, ec);
        }
    }
    auto store = DrawStore::open(location, error);
    if (!store) {
        return fail(error);
    }
    // Never the URL: it may carry a password.
    const std::string storeName = line.database.empty() ? location : "the database";
    std::string note;
    switch (line.mode) {
    case CommandLine::Mode::InitDb:
        return runInitDb(*store, storeName, line);
    case CommandLine::Mode::Import:
        if (!checkStoreFor(*store, StoreUse::AddReal, storeName, error, note)) {
            return fail("nothing imported: " + error);
        }
        return runImport(*store, line.csvFile, csvText);
    case CommandLine::Mode::Publish:
        if (!checkStoreFor(*store, StoreUse::AddReal, storeName, error, note)) {
            return fail("publish refused: " + error);
        }
        return runPublish(*store, line);
    // Serve is the only mode left here, since Help returned earlier.
    default:
        return runService(*store, storeName, line);
    }
}
