/*
 * Drives DrawService directly through handlePost, without HTTP, with a TestClock set to
 * kNoonBeijing so every issue and draw time is exact. The Protocol fixture owns a temporary
 * directory, a store and a service. open() replaces the store and the service and runs one
 * catch-up round as a start would, and each call() performs a fresh handshake so no key is ever
 * reused. The tests cover handshake keys, init, newestdraw, select_draw, refused bodies with their
 * errcodes, key reuse and expiry, the schedule advancing, restarts, and requests answered while
 * the store hangs. Two CsvImport tests check parseDrawCsv's line reports and importDrawCsv's
 * single transaction.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

#include "service/codec/draw_time.h"
#include "drawservice/commands/csv_import.h"
#include "service/codec/codec.h"
#include "support.h"

namespace quorsa::drawservice {
namespace {

using testing::Json;
using testing::kNoonBeijing;

// Every fixture request comes from this address; a later test shows that a key used from another
// address is refused.
const ClientId kClient{"127.0.0.1", 40000};
// Passed as the address the request came to; init and the advert page announce it unless publicUrl
// is set.
const std::string kBase = "http://127.0.0.1:19300";

// Returns one more part than there are separators, so empty text gives one empty part;
// split("a|+|b", "|+|") gives {"a", "b"}.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;) {
        parts.push_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

class Protocol : public ::testing::Test {
protected:
    void SetUp() override { open(DrawSchedule::real()); }

    void open(DrawSchedule schedule, ServiceConfig config = {},
              const std::string& file = "draws.db") {
        // The service is destroyed before the store because it was built on a reference to
        // *m_store.
        if (m_service) {
            m_service->stepDown();  // as a service that stops does
        }
        m_service.reset();
        m_store.reset();
        // The same file is opened again, so draws stored by an earlier open are still there.
        m_store = testing::openStore(m_dir.file(file));
        m_service = std::make_unique<DrawService>(*m_store, schedule, m_clock, std::move(config));
        // Runs the startup catch-up, which fills the store back to the current slot on the first
        // open.
        tick();
    }

    // The ticker's round, after the clock moved.
    void tick() {
        std::string error;
        EXPECT_TRUE(m_service->catchUp(error)) << error;
    }

    Json post(const std::string& body, const ClientId& client = kClient) {
        const PostReply reply = m_service->handlePost(body, client, kBase);
        // Parsing without exceptions yields a discarded value on bad text, so the object check
        // fails without throwing.
        Json answer = Json::parse(reply.body, nullptr, false);
        EXPECT_TRUE(answer.is_object()) << reply.body;
        return answer;
    }

    std::string handshake(const ClientId& client = kClient) {
        const Json answer = post(testing::handshakeBody(), client);
        return answer.value("data", "");
    }

    Json call(const std::string& funname, const std::vector<std::string>& param,
              std::int32_t rand = 4321) {
        // A fresh key for each call, since a key works only once.
        return post(testing::callBody(handshake(), rand, funname, param));
    }

    // The rows of a select_draw answer, newest first, each split into fields.
    std::vector<std::vector<std::string>> rows(const Json& answer) {
        // The outer data field is itself JSON text; its inner data holds the rows, separated by
        // CRLF, with fields separated by "|+|".
        const Json inner = Json::parse(answer.at("data").get<std::string>(), nullptr, false);
        std::vector<std::vector<std::string>> out;
        for (const auto& row : split(inner.at("data").get<std::string>(), "\r\n")) {
            out.push_back(split(row, "|+|"));
        }
        return out;
    }

    testing::TempDir m_dir;
    testing::TestClock m_clock{kNoonBeijing};
    std::unique_ptr<DrawStore> m_store;
    std::unique_ptr<DrawService> m_service;
};

TEST_F(Protocol, HandshakeAnswersWithAFreshCallKey) {
    const Json answer = post(testing::handshakeBody());
    EXPECT_EQ(answer["errcode"], 0);
    EXPECT_EQ(answer["msg"], "");
    const std::string key = answer["data"];
    // A key is 16 lowercase hex characters.
    EXPECT_EQ(key.size(), 16u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A second handshake must hand out a different key.
    EXPECT_NE(handshake(), key);
}

TEST_F(Protocol, InitAnnouncesTheAddressesClientsReachVersionAndDownload) {
    struct Case {
        const char* what;
        std::string publicUrl;
        std::string version;
        std::string base;  // what init and the advert page announce
    };
    const Case cases[] = {
        {"the address the request came to", "", "1.15", kBase},
        {"a public address", "http://203.0.113.7:8080", "9.9", "http://203.0.113.7:8080"},
        {"a public https address with a path", "https://draws.example.com/jsk3", "1.15",
         "https://draws.example.com/jsk3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceConfig config;
        config.announceVersion = c.version;
        config.publicUrl = c.publicUrl;
        open(DrawSchedule::real(), config);
        // rand 77 is what decodedData uses to decode the answer.
        const Json answer = call("init", {}, 77);
        ASSERT_EQ(answer["errcode"], 0) << answer;
        EXPECT_EQ(testing::decodedData(answer, 77),
                  (Json{
                      {"drawurl", c.base + "/draw.php"},
                      {"newphase", c.base + "/newphase.txt"},
                      {"advert1", c.base + "/advert.html"},
                      {"version", c.version},
                      {"proupurl", c.base + "/download/quorsa-client"},
                  }));
        // The advert page links to newphase.txt at the same base that init announced.
        EXPECT_NE(m_service->advertPage(kBase).find("href=\"" + c.base + "/newphase.txt\""),
                  std::string::npos);
    }
    // init takes no parameters; one extra parameter is refused.
    EXPECT_NE(call("init", {"x"})["errcode"], 0);
}

TEST_F(Protocol, NewestDrawIsTheCurrentSlotAndAnnouncesTheNext) {
    for (const std::vector<std::string>& param :
         {std::vector<std::string>{}, std::vector<std::string>{"session"}}) {
        const Json answer = call("newestdraw", param, 5);
        ASSERT_EQ(answer["errcode"], 0) << answer;
        const std::vector<std::string> parts =
            split(testing::decodedData(answer, 5)["data"].get<std::string>(), "| |");
        // Eight fields: date, sequence, time, five-character numbers d,d,d, a positive number,
        // then the next issue's date, sequence and time. At noon Beijing that is 021 at 12:00
        // followed by 022 at 12:10.
        ASSERT_EQ(parts.size(), 8u);
        EXPECT_EQ(parts[0], "20261211");
        EXPECT_EQ(parts[1], "021");
        EXPECT_EQ(parts[2], "2026-12-11 12:00:00");
        ASSERT_EQ(parts[3].size(), 5u);
        for (std::size_t i : {0u, 2u, 4u}) {
            EXPECT_TRUE(parts[3][i] >= '1' && parts[3][i] <= '6') << parts[3];
        }
        EXPECT_GT(std::stoll(parts[4]), 0);
        EXPECT_EQ(parts[5], "20261211");
        EXPECT_EQ(parts[6], "022");
        EXPECT_EQ(parts[7], "2026-12-11 12:10:00");
    }
    EXPECT_EQ(call("newestdraw", {"a", "b"})["errcode"], 1004);
}

TEST_F(Protocol, SelectDrawGivesRowsNewestFirstBackFilledOnFirstStart) {
    const Json answer = call("select_draw", {"", "50"});
    ASSERT_EQ(answer["errcode"], 0) << answer;
    ASSERT_TRUE(answer["data"].is_string());
    const auto table = rows(answer);
    ASSERT_EQ(table.size(), 50u);
    // Walking back from 021, rows match consecutive slots; row 20 is 001 and row 21 is the
    // previous day's 082, so the backfill crosses into the previous day.
    auto linear = *linearFromIssue("20261211021");
    for (const auto& row : table) {
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0] + row[1], issueFromLinear(linear).text());
        EXPECT_EQ(codec::parseDrawTime(row[2]), DrawSchedule::real().slotTime(linear));
        --linear;
    }
    EXPECT_EQ(table[20][0] + table[20][1], "20261211001");
    EXPECT_EQ(table[21][0] + table[21][1], "20261210082");
    // The first parameter can be any text, and 1000 rows is accepted as a count.
    EXPECT_EQ(rows(call("select_draw", {"s", "1000"})).size(), 1000u);
    EXPECT_EQ(rows(call("select_draw", {"s", "1"})).size(), 1u);
}

TEST_F(Protocol, SelectDrawRefusesAbsurdCountsAndArity) {
    // The count must be a plain decimal from 1 to 1000, and there must be exactly two parameters.
    const std::vector<std::vector<std::string>> cases = {
        {"", "0"},
        {"", "1001"},
        {"", "-5"},
        {"", "abc"},
        {"", ""},
        {"", "50x"},
        {"", "99999999999999999999"},
        {"50"},
        {},
        {"", "50", "x"},
    };
    for (const auto& param : cases) {
        SCOPED_TRACE(::testing::PrintToString(param));
        const Json answer = call("select_draw", param);
        EXPECT_EQ(answer["errcode"], 1004);
        EXPECT_FALSE(answer["msg"].get<std::string>().empty());
    }
}

TEST_F(Protocol, BadBodiesGetJsonRefusals) {
    const std::string key = handshake();
    auto encoded = [&](const std::string& envelope) {
        // The envelope is URL-escaped, then encoded under the live key, as a real client sends it.
        return "DATA=" + codec::encodeBody(codec::urlEscape(envelope), key);
    };
    const struct {
        std::string name;
        std::string body;
        int errcode;
    } cases[] = {
        {"empty", "", 1002},
        {"no DATA field", "FOO=1", 1002},
        {"empty DATA", "DATA=", 1002},
        {"not hex", "DATA=XYZW", 1002},
        {"odd length", "DATA=ABC", 1002},
        {"handshake without seconds", "DATA=GETRAND?", 1002},
        {"handshake with letters", "DATA=GETRAND?12ab", 1002},
        {"no key decodes it", "DATA=" + codec::encodeBody("%7B%7D", "0000000000000000"), 1001},
        {"not JSON", encoded("hello"), 1002},
        {"JSON but no object", encoded(R"(["init"])"), 1002},
        {"no param", encoded(R"({"rand":"1","funname":"init","appid":"1"})"), 1002},
        {"rand not a number", encoded(R"({"rand":"x","funname":"init","appid":"1","param":[]})"),
         1002},
        {"rand negative", encoded(R"({"rand":"-1","funname":"init","appid":"1","param":[]})"),
         1002},
        {"param not texts",
         encoded(R"({"rand":"1","funname":"init","appid":"1","param":[{"a":1}]})"), 1002},
        {"not UTF-8", encoded("{\"rand\":\"1\",\"funname\":\"\xff\",\"appid\":\"1\",\"param\":[]}"),
         1002},
        {"unknown function",
         encoded(R"({"rand":"1","funname":"drop_table","appid":"1","param":[]})"), 1003},
        {"too large", "DATA=" + std::string(kMaxBodyBytes, 'A'), 1005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json answer = post(c.body);
        EXPECT_EQ(answer["errcode"], c.errcode);
        EXPECT_FALSE(answer["msg"].get<std::string>().empty());
        EXPECT_EQ(answer["data"], "");
    }
    // Garbage did not use up the key: an undecodable body burns nothing, and
    // the unknown function (a valid envelope) took its own key.
    EXPECT_EQ(post(testing::callBody(key, 1, "newestdraw", {}))["errcode"], 1001);
    EXPECT_EQ(call("newestdraw", {})["errcode"], 0);
}

TEST_F(Protocol, GarbageFromOthersLeavesAClientsKeyUsable) {
    const std::string key = handshake();
    const ClientId stranger{"127.0.0.1", 50000};
    for (int i = 0; i < 20; ++i) {
        // Each round sends one body encoded with the client's own key but not JSON, and one
        // undecodable body, both from another address.
        post("DATA=" + codec::encodeBody("hello", key), stranger);  // right key, not JSON
        post("DATA=" + codec::hexEncode(std::string(40, static_cast<char>(i))), stranger);
    }
    // After 40 bad posts from the stranger, the client's key still works once.
    EXPECT_EQ(post(testing::callBody(key, 3, "newestdraw", {}))["errcode"], 0);
}

TEST_F(Protocol, CallKeysAreSingleUseAndExpire) {
    const std::string body = testing::callBody(handshake(), 12, "newestdraw", {});
    EXPECT_EQ(post(body)["errcode"], 0);
    EXPECT_EQ(post(body)["errcode"], 1001) << "a replayed call";

    const std::string late = testing::callBody(handshake(), 12, "newestdraw", {});
    // Sixty-one seconds is past a key's lifetime, so a key that was never used is refused as well.
    m_clock.advanceSeconds(61);
    EXPECT_EQ(post(late)["errcode"], 1001) << "an expired key";

    const std::string elsewhere = testing::callBody(handshake(), 12, "newestdraw", {});
    EXPECT_EQ(post(elsewhere, ClientId{"10.1.2.3", 40000})["errcode"], 1001)
        << "a key used from another address";
}

TEST_F(Protocol, RealScheduleDrawsNewSlotsAsTimePasses) {
    EXPECT_EQ(m_service->newestIssue(), "20261211021");
    const auto before = rows(call("select_draw", {"", "2"}));
    // 599 s does not reach the next ten-minute slot; the 600th second brings in 022.
    m_clock.advanceSeconds(599);
    tick();
    EXPECT_EQ(m_service->newestIssue(), "20261211021");
    m_clock.advanceSeconds(1);
    tick();
    EXPECT_EQ(m_service->newestIssue(), "20261211022");
    const auto after = rows(call("select_draw", {"", "3"}));
    // The new draw takes row 0 and the old rows move down one place unchanged.
    EXPECT_EQ(after[1], before[0]) << "a stored draw never changes";
    EXPECT_EQ(after[2], before[1]);
    // 08:39 on the 12th is before that day's first draw, so the newest issue is still the 11th's
    // 082.
    m_clock.setSeconds(*codec::parseDrawTime("2026-12-12 08:39:00"));
    tick();
    EXPECT_EQ(m_service->newestIssue(), "20261211082");
}

TEST_F(Protocol, DemoScheduleKeepsIssueFormatsAndWrapsAfter082) {
    // Demo slots are 20 s long and numbering starts at 001; 80 more slots reach 082, and the next
    // one moves to the next date's 001.
    open(DrawSchedule::demo(20), {}, "demo.db");
    EXPECT_EQ(m_service->newestIssue(), "20261211001");
    const auto first = rows(call("select_draw", {"", "2"}));
    EXPECT_EQ(first[1][0] + first[1][1], "20261210082");
    m_clock.advanceSeconds(20);
    tick();
    EXPECT_EQ(m_service->newestIssue(), "20261211002");
    m_clock.advanceSeconds(20 * 80);
    tick();
    EXPECT_EQ(m_service->newestIssue(), "20261211082");
    m_clock.advanceSeconds(20);
    tick();
    EXPECT_EQ(m_service->newestIssue(), "20261212001");
    const Json answer = call("newestdraw", {}, 8);
    const auto parts = split(testing::decodedData(answer, 8)["data"].get<std::string>(), "| |");
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[6], "002");
    // On the demo schedule the announced next draw is 20 s after the current one.
    EXPECT_EQ(*codec::parseDrawTime(parts[7]) - *codec::parseDrawTime(parts[2]), 20);
}

TEST_F(Protocol, DrawsSurviveARestart) {
    const auto before = rows(call("select_draw", {"", "50"}));
    open(DrawSchedule::real());
    // Reopening with the clock unchanged must give back identical rows.
    EXPECT_EQ(rows(call("select_draw", {"", "50"})), before);
    m_clock.advanceSeconds(3600);
    open(DrawSchedule::real());
    // 3600 s is six ten-minute slots, so six new rows come first and the 50 old ones follow
    // unchanged.
    const auto later = rows(call("select_draw", {"", "56"}));
    EXPECT_EQ(std::vector(later.begin() + 6, later.end()), before);
}

// A complete call straight into `service`, on a thread of its own; null when
// no answer came within 30 s (the call waits on something).
Json callWithin(DrawService& service, const std::string& funname,
                const std::vector<std::string>& param) {
    // The service is captured by reference and funname and param are copied; the handshake and the
    // call run on the async thread.
    auto answer = std::async(std::launch::async, [&service, funname, param] {
        const PostReply key = service.handlePost(testing::handshakeBody(), kClient, kBase);
        const std::string data = Json::parse(key.body, nullptr, false).value("data", "");
        return service.handlePost(testing::callBody(data, 21, funname, param), kClient, kBase).body;
    });
    // If the answer is not ready within 30 s, the result is null Json, so any errcode check on it
    // fails.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        return Json();
    }
    return Json::parse(answer.get(), nullptr, false);
}

TEST(Service, NoRequestWaitsOnTheStore) {
    testing::TestClock clock{kNoonBeijing};
    testing::ScriptedStore store;
    DrawService service(store, DrawSchedule::real(), clock);
    std::string error;

    // Nothing read yet (the store is down): draw calls are refused at once
    // with the service-failure answer; what needs no draw still works.
    store.fail = true;
    // With the store failing, catchUp fails and health reports the store error, prefixed with "the
    // store cannot be read: ".
    EXPECT_FALSE(service.catchUp(error));
    EXPECT_EQ(service.health().reason, "the store cannot be read: store down");
    EXPECT_FALSE(service.health().ok);
    // init needs no draw and answers 0, while draw calls get 1500 at once.
    EXPECT_EQ(callWithin(service, "init", {})["errcode"], 0);
    EXPECT_EQ(callWithin(service, "newestdraw", {})["errcode"], 1500);
    EXPECT_EQ(callWithin(service, "select_draw", {"", "50"})["errcode"], 1500);
    EXPECT_EQ(service.newestIssue(), "");

    store.fail = false;
    ASSERT_TRUE(service.catchUp(error)) << error;
    EXPECT_EQ(service.health().reason, "newest draw 20261211021");
    EXPECT_TRUE(service.health().ok);
    EXPECT_TRUE(service.leading());
    const std::string heldIssue = service.newestIssue();
    EXPECT_EQ(heldIssue, "20261211021");

    // A catch-up hangs in the store (a lock, a slow disk) just as a draw falls due.
    store.hold();
    clock.advanceSeconds(600);
    std::thread ticker([&] {
        std::string ignored;
        service.catchUp(ignored);
    });
    // readWaiting confirms the ticker thread is blocked inside a store read before any request is
    // made.
    ASSERT_TRUE(store.readWaiting());
    const int readsBefore = store.reads;
    EXPECT_EQ(callWithin(service, "init", {})["errcode"], 0);
    const Json newest = callWithin(service, "newestdraw", {});
    EXPECT_EQ(newest["errcode"], 0) << newest;
    const Json rows = callWithin(service, "select_draw", {"", "1000"});
    ASSERT_EQ(rows["errcode"], 0) << rows;
    const std::string table =
        Json::parse(rows["data"].get<std::string>(), nullptr, false).value("data", "");
    // 1000 rows joined by line breaks contain 999 newlines, served from the draws held in memory.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 999) << "the newest 1000 draws are held";
    EXPECT_EQ(service.newestIssue(), heldIssue);
    EXPECT_NE(service.advertPage(kBase), "");
    // An unchanged read counter shows that every answer above came from memory.
    EXPECT_EQ(store.reads, readsBefore) << "no request read the store";
    store.release();
    ticker.join();
    ASSERT_TRUE(service.catchUp(error)) << error;
    // Only the catch-up after release brings in 022; the blocked round alone left 021 as the
    // newest.
    EXPECT_EQ(service.newestIssue(), "20261211022");
}

TEST(CsvImport, ReportsBadLinesByNumberAndKeepsTheGoodOnes) {
    const std::string csv =
        "issue,draw time,numbers\r\n"
        "20261211001,2026-12-11 08:40:00,\"2,3,5\"\r\n"
        "20261211002,2026-12-11 08:50:00,1,1,6\r\n"
        "\r\n"
        "20261211003,2026-12-11 09:00:00,4 4 4\r\n"
        "20261211083,2026-12-11 09:10:00,\"1,2,3\"\r\n"
        "20261211004,2026-12-11 9:10:00,\"1,2,3\"\r\n"
        "20261211005,2026-12-11 09:20:00,\"1,2,7\"\r\n"
        "20261211006,2026-12-11 09:30:00\r\n"
        "20261211001,2026-12-11 08:40:00,\"2,3,5\"\r\n"
        "20261211007,2026-12-11 09:40:00,\"2,3\r\n"
        "20261211008,2026-12-11 09:50:00,126";
    const ImportResult result = parseDrawCsv(csv, testing::kNoonBeijing);
    std::vector<std::size_t> badLines;
    for (const auto& problem : result.problems) {
        badLines.push_back(problem.line);
        EXPECT_FALSE(problem.message.empty());
    }
    EXPECT_EQ(badLines, (std::vector<std::size_t>{6, 7, 8, 9, 10, 11}));
    std::vector<std::string> issues;
    for (const auto& draw : result.draws) {
        issues.push_back(draw.issue() + " " + draw.numbers);
    }
    EXPECT_EQ(issues, (std::vector<std::string>{"20261211001 2,3,5", "20261211002 1,1,6",
                                                "20261211003 4,4,4", "20261211008 1,2,6"}));
}

TEST(CsvImport, StoresAllInOneTransactionOrNothing) {
    testing::TempDir dir;
    std::string error;
    auto store = testing::openStore(dir.file("d.db"), DrawsKind::Real);
    const std::string csv =
        "issue,time,numbers\n"
        "20261211001,2026-12-11 08:40:00,\"2,3,5\"\n"
        "20261211002,2026-12-11 08:50:00,\"1,1,6\"\n";
    // A store that fails on the second row.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("d.db").c_str(), &db), SQLITE_OK);
    // The trigger aborts only the insert of 002, so the import fails after 001 was already
    // written.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON draws"
                           " WHEN NEW.issue = '20261211002' BEGIN SELECT RAISE(ABORT, 'no'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ImportResult result;
    EXPECT_FALSE(importDrawCsv(*store, csv, testing::kNoonBeijing, result, error));
    // A count of zero shows the earlier insert of 001 was rolled back with the failed one.
    EXPECT_EQ(store->count(), 0) << "nothing half-imported";

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(importDrawCsv(*store, csv, testing::kNoonBeijing, result, error)) << error;
    std::vector<StoredDraw> stored;
    ASSERT_TRUE(store->recent(10, stored, error));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].issue(), "20261211002");
    EXPECT_EQ(stored[0].drawTime, "2026-12-11 08:50:00");
    // Imported draws get a non-zero seed.
    EXPECT_NE(stored[0].seed, 0) << "imported draws get a seed the plan book can use";
}

}  // namespace
}  // namespace quorsa::drawservice
