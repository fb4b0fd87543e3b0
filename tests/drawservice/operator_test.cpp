// What operators and their tools read: GET /healthz and GET /metrics.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <map>
#include <regex>

#include "service/codec/codec.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using testing::Json;
using testing::kNoonBeijing;

// One connection for all its requests.
httplib::Client clientOf(const testing::LiveService& live) {
    httplib::Client client("127.0.0.1", live.port());
    client.set_keep_alive(true);
    return client;
}

TEST(Operators, HealthSaysWhetherTheServiceCanAnswerDrawsAndWhyNot) {
    struct Case {
        const char* what;
        bool simulate;
        bool dropTable;  // the store becomes unreadable
        int status;
        std::string bodyStart;
    };
    const Case cases[] = {
        {"draws stored", true, false, 200, "ok: newest draw 20261211021"},
        {"real draws only, none published yet", false, false, 503,
         "unavailable: no draw is stored yet"},
        {"a store that cannot be read", true, true, 503, "unavailable: the store cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        ServiceConfig config;
        config.simulate = c.simulate;
        testing::LiveService live(dir.file("draws.db"), DrawSchedule::real(), kNoonBeijing, {},
                                  config);
        std::string error;
        ASSERT_TRUE(live.service().catchUp(error)) << error;  // as the ticker does at start
        if (c.dropTable) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(dir.file("draws.db").c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, "DROP TABLE draws", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            // The ticker's next look finds it; no request reads the store.
            EXPECT_FALSE(live.service().catchUp(error));
        }
        httplib::Client client = clientOf(live);
        const auto res = client.Get("/healthz");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body.rfind(c.bodyStart, 0), 0u) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    }
}

// The samples of a Prometheus text page: "name{labels}" -> value.
std::map<std::string, double> samples(const std::string& page) {
    std::map<std::string, double> out;
    const std::regex line(R"(([a-z_]+(\{[a-z_]+="[^"]*"(,[a-z_]+="[^"]*")*\})?) (\S+))");
    std::size_t from = 0;
    while (from < page.size()) {
        const std::size_t end = page.find('\n', from);
        const std::string text = page.substr(from, end - from);
        from = end == std::string::npos ? page.size() : end + 1;
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::smatch match;
        EXPECT_TRUE(std::regex_match(text, match, line)) << "not a sample line: " << text;
        if (!match.empty()) {
            out[match[1]] = std::stod(match[4]);
        }
    }
    return out;
}

TEST(Operators, MetricsCountWhatHappened) {
    testing::TempDir dir;
    testing::LiveService live(dir.file("draws.db"), DrawSchedule::real(), kNoonBeijing);
    httplib::Client client = clientOf(live);
    const auto post = [&](const std::string& body) {
        const auto res = client.Post("/draw.php", body, "application/x-www-form-urlencoded");
        return res ? Json::parse(res->body, nullptr, false) : Json();
    };
    // Two complete calls, one call under no key, a poll and a wrong path.
    for (int rand : {11, 12}) {
        const std::string key = post(testing::handshakeBody())["data"];
        ASSERT_EQ(post(testing::callBody(key, rand, "newestdraw", {}))["errcode"], 0);
    }
    ASSERT_EQ(post("DATA=ABCDEF")["errcode"], 1001);
    ASSERT_TRUE(client.Get("/newphase.txt"));
    ASSERT_TRUE(client.Get("/nothing-here"));

    const auto res = client.Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const auto figures = samples(res->body);
    const std::map<std::string, double> expected = {
        {R"(draw_service_requests_total{route="handshake",outcome="ok"})", 2},
        {R"(draw_service_requests_total{route="newestdraw",outcome="ok"})", 2},
        {R"(draw_service_requests_total{route="call",outcome="refused"})", 1},
        {R"(draw_service_requests_total{route="newphase",outcome="ok"})", 1},
        {R"(draw_service_requests_total{route="other",outcome="refused"})", 1},
        {R"(draw_service_requests_total{route="metrics",outcome="ok"})", 1},
        {R"(draw_service_requests_total{route="select_draw",outcome="ok"})", 0},
        {R"(draw_service_refusals_total{reason="bad_key"})", 1},
        {R"(draw_service_refusals_total{reason="address_cap"})", 0},
        {"draw_service_connections", 1},
        {"draw_service_leading", 1},
        {"draw_service_log_lines_dropped_total", 0},
    };
    for (const auto& [name, value] : expected) {
        ASSERT_EQ(figures.count(name), 1u) << name;
        EXPECT_EQ(figures.at(name), value) << name;
    }
    // The draws written on the first start are all the store holds.
    std::string error;
    auto store = DrawStore::open(dir.file("draws.db"), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(figures.at("draw_service_draws_written_total"), static_cast<double>(store->count()));
    EXPECT_GT(store->count(), 0);
    // Store latency: a histogram whose buckets only grow, up to the count.
    const double count = figures.at("draw_service_store_seconds_count");
    EXPECT_GT(count, 0);
    EXPECT_EQ(figures.at(R"(draw_service_store_seconds_bucket{le="+Inf"})"), count);
    double previous = 0;
    for (double le : ServiceMetrics::kStoreBuckets) {
        char name[80];
        std::snprintf(name, sizeof name, "draw_service_store_seconds_bucket{le=\"%g\"}", le);
        ASSERT_EQ(figures.count(name), 1u) << name;
        EXPECT_GE(figures.at(name), previous) << name;
        previous = figures.at(name);
    }
    EXPECT_LE(previous, count);
    EXPECT_GE(figures.at("draw_service_store_seconds_sum"), 0);
}

}  // namespace
}  // namespace quorsa::drawservice
