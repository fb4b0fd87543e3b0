#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "drawservice/draw_service.h"

// The service's own thread that keeps the schedule: twice a second, and when
// a slot falls due, it renews (or seeks) the lease, draws what is
// due and reads the newest draws into memory. The only caller of
// DrawService::catchUp in a running service, so no request waits on the store.
namespace quorsa::drawservice {

class Ticker {
public:
    // `log` gets a line when leadership changes and when the store starts or
    // stops failing (not every round while it fails).
    Ticker(DrawService& service, std::function<void(const std::string&)> log);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // One round on the caller's thread; before start().
    void tick();
    // Rounds on a thread of its own until stop() (or the ticker's end).
    void start();
    // Ends the rounds; the one under way is finished first.
    void stop();

private:
    void run();

    DrawService& m_service;
    std::function<void(const std::string&)> m_log;
    bool m_leading = false;
    bool m_told = false;  // whether leadership was logged at all
    std::string m_failing;  // the store error last logged
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace quorsa::drawservice
