/*
 * Answers client POST bodies and reports the service's health. handlePost checks the size and the
 * form encoding, then answers a handshake with a new key. Otherwise it decrypts the hex call by
 * trying the keys m_keys holds for the client, and routes it by function name to init, newestdraw
 * or select_draw. Draw answers come from m_held's snapshot, which catchUp refreshes after m_keeper
 * has written any due draws. catchUp also records the store error that health reads under
 * m_storeMutex. Each reply carries a body, the function name, a log outcome and, when refused, the
 * refusal code.
 */
#include "drawservice/draw_service.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "drawservice/front/request_decoding.h"
#include "service/codec/codec.h"

namespace quorsa::drawservice {
namespace {

using Json = nlohmann::ordered_json;

// Compact output without ASCII escaping.
std::string dumpJson(const Json& json) {
    // Never throws: bytes that are not UTF-8 (only possible from options) are replaced.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Printable ASCII but the quote and the backslash: a JSON string as it stands.
bool plainJsonText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// The text as a JSON string, just as dumpJson writes it; the answers built
// here are mostly hex and digits, which need no escaping.
void appendJsonString(std::string& out, std::string_view text) {
    // Fast path: text with nothing to escape is quoted directly, which matches what dumpJson would
    // produce.
    if (plainJsonText(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += dumpJson(Json(std::string(text)));
    }
}

// {"errcode":0,"msg":"","data":TEXT}
std::string success(std::string_view data) {
    constexpr std::string_view head = R"({"errcode":0,"msg":"","data":)";
    std::string out;
    // Three extra bytes cover the two quotes of the fast path and the closing brace.
    out.reserve(head.size() + data.size() + 3);
    out += head;
    appendJsonString(out, data);
    out += '}';
    return out;
}

// {"data":TEXT}
std::string dataObject(std::string_view data) {
    std::string out;
    // The 11 extra bytes are the 8 of {"data": plus two quotes and the closing brace.
    out.reserve(data.size() + 11);
    out += R"({"data":)";
    appendJsonString(out, data);
    out += '}';
    return out;
}

PostReply refused(std::string function, Refusal code, std::string_view message) {
    // The refusal code appears in the JSON body, in the log text as "refused N", and as a number.
    return {DrawService::refusalBody(code, message), std::move(function),
            "refused " + std::to_string(static_cast<int>(code)), static_cast<int>(code)};
}

PostReply internalError(std::string function) {
    return refused(std::move(function), Refusal::Internal, "服务器内部错误");
}

// A count of draws: decimal digits only, 1 .. kMaxSelectCount.
std::optional<int> drawCount(std::string_view text) {
    // More than four characters is refused before the sum, so the value stays within 9999 and
    // cannot overflow. Leading zeros pass: "0010" is 10.
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxSelectCount) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

DrawService::DrawService(DrawStore& store, DrawSchedule schedule, const platform::TimeSource& time,
                         ServiceConfig config)
    : m_timedStore(store, m_metrics),
      m_store(m_timedStore),
      m_keeper(m_timedStore, schedule, config.simulate),
      m_time(time),
      m_config(std::move(config)),
      m_keys(time, m_config.keyLimits),
      m_held([this](const StoredDraw& draw) { return newestPayload(draw); },
             static_cast<std::size_t>(kMaxSelectCount)) {
    // Metrics start with whether the keeper leads, before any catch-up runs.
    m_metrics.setLeading(m_keeper.leading());
}

std::string DrawService::refusalBody(Refusal code, std::string_view message) {
    Json answer;
    answer["errcode"] = static_cast<int>(code);
    answer["msg"] = std::string(message);
    answer["data"] = "";
    return dumpJson(answer);
}

std::int64_t DrawService::nowSeconds() const {
    const std::int64_t ms = m_time.unixMillis();
    // Floor division, so times before the epoch round down: -1500 ms gives -((1500 + 999) / 1000)
    // = -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

bool DrawService::catchUp(std::string& error) {
    std::string drawError;
    // Drawing comes before the refresh so new draws are read in the same pass. The refresh runs
    // even when drawing failed.
    const bool drawn = m_keeper.catchUp(nowSeconds(), drawError);
    std::string readError;
    const bool read = m_held.refresh(m_store, readError);
    // The drawing error wins when both steps fail.
    error = !drawn ? drawError : readError;
    m_metrics.setLeading(m_keeper.leading());
    {
        std::lock_guard lock(m_storeMutex);
        // A successful pass clears the stored error, so health recovers on its own.
        m_storeError = drawn && read ? std::string() : error;
    }
    return drawn && read;
}

void DrawService::stepDown() {
    m_keeper.stepDown();
    m_metrics.setLeading(false);
}

const std::string& DrawService::announced(const std::string& base) const {
    // A configured public URL overrides the address the request came to in every announced link.
    return m_config.publicUrl.empty() ? base : m_config.publicUrl;
}

PostReply DrawService::handlePost(std::string_view body, const ClientId& client,
                                  const std::string& base) {
    // The size is checked before any decoding, so an oversize body costs no parsing.
    if (body.size() > kMaxBodyBytes) {
        return refused("-", Refusal::TooLarge, "请求过大");
    }
    const auto data = formData(body);
    if (!data) {
        return refused("-", Refusal::BadRequest, "请求格式错误");
    }
    if (looksLikeHandshake(*data)) {
        // A body that looks like a handshake but is malformed is refused, never tried as a call.
        if (!isHandshake(*data)) {
            return refused("handshake", Refusal::BadRequest, "请求格式错误");
        }
        const auto key = m_keys.issue(client);
        if (!key) {
            return internalError("handshake");
        }
        return {success(*key), "handshake", "ok"};
    }
    return call(*data, client, base);
}

PostReply DrawService::call(const std::string& data, const ClientId& client,
                            const std::string& base) {
    if (!isCallText(data)) {
        return refused("-", Refusal::BadRequest, "请求格式错误");
    }
    const std::string cipherBytes = codec::hexDecode(data);
    bool someKeyFits = false;
    std::optional<Envelope> envelope;
    // The callback is tried with the client's keys. someKeyFits separates a fitting key with bad
    // content (BadRequest) from no fitting key (BadKey).
    const bool redeemed = m_keys.redeem(client, cipherBytes, [&](const std::string& key) {
        DecodeAttempt attempt = decodeWithKey(cipherBytes, key);
        someKeyFits = someKeyFits || attempt.keyFits;
        if (!attempt.envelope) {
            return false;
        }
        envelope = std::move(attempt.envelope);
        return true;
    });
    if (!redeemed) {
        if (someKeyFits) {
            return refused("-", Refusal::BadRequest, "请求格式错误");
        }
        return refused("-", Refusal::BadKey, "调用密钥无效或已过期");
    }
    if (envelope->funname == "init") {
        return init(*envelope, announced(base));
    }
    if (envelope->funname == "newestdraw") {
        return newestDraw(*envelope);
    }
    if (envelope->funname == "select_draw") {
        return selectDraw(*envelope);
    }
    return refused("-", Refusal::UnknownFunction, "未知的功能");
}

PostReply DrawService::init(const Envelope& envelope, const std::string& base) {
    // init takes no parameters. Its URLs are all built on the announced base.
    if (!envelope.param.empty()) {
        return refused("init", Refusal::BadArguments, "参数错误");
    }
    Json payload;
    payload["drawurl"] = base + "/draw.php";
    payload["newphase"] = base + "/newphase.txt";
    payload["advert1"] = base + "/advert.html";
    payload["version"] = m_config.announceVersion;
    payload["proupurl"] = base + "/download/" + codec::urlEscape(m_config.packageName);
    return {success(codec::encodeData(dumpJson(payload), envelope.rand)), "init", "ok"};
}

PostReply DrawService::newestDraw(const Envelope& envelope) {
    // newestdraw accepts zero or one parameter.
    if (envelope.param.size() > 1) {
        return refused("newestdraw", Refusal::BadArguments, "参数错误");
    }
    // Nothing read from the store yet (it is down or slow): refused at once.
    const auto held = m_held.snapshot();
    // With no snapshot yet, the call is refused at once rather than waiting on the store.
    if (!held) {
        return internalError("newestdraw");
    }
    if (held->draws.empty()) {
        return refused("newestdraw", Refusal::NoDraws, "暂无开奖数据");
    }
    // The reply text is built ahead of time for the newest draw; only the encoding with the
    // request's rand happens per call.
    return {success(codec::encodeData(held->newestText, envelope.rand)), "newestdraw", "ok"};
}

std::string DrawService::newestPayload(const StoredDraw& current) const {
    // Layout: prefix| |seq| |time| |numbers| |seed| |next prefix| |next seq| |next time, wrapped
    // as {"data":...}.
    const NextDraw next = m_keeper.nextAfter(current);
    constexpr std::string_view sep = "| |";
    std::string text;
    for (const std::string* part :
         {&current.prefix, &current.seq, &current.drawTime, &current.numbers}) {
        text += *part;
        text += sep;
    }
    text += std::to_string(current.seed);
    text += sep;
    text += next.issue.prefix;
    text += sep;
    text += next.issue.seq;
    text += sep;
    text += next.drawTime;
    return dataObject(text);
}

PostReply DrawService::selectDraw(const Envelope& envelope) {
    // Exactly two parameters; only the second, the count, is read here.
    if (envelope.param.size() != 2) {
        return refused("select_draw", Refusal::BadArguments, "参数错误");
    }
    const auto count = drawCount(envelope.param[1]);
    if (!count) {
        return refused("select_draw", Refusal::BadArguments, "参数错误：条数须为 1 至 1000");
    }
    const auto held = m_held.snapshot();
    if (!held) {
        return internalError("select_draw");
    }
    // The count is capped by what is held: asking for 5 with 3 held gives 3 rows, newest first,
    // separated by CRLF.
    const auto shown = std::min(held->draws.size(), static_cast<std::size_t>(*count));
    std::string rows;
    constexpr std::string_view sep = "|+|";
    for (std::size_t i = 0; i < shown; ++i) {
        const StoredDraw& draw = held->draws[i];
        if (!rows.empty()) {
            rows += "\r\n";
        }
        rows += draw.prefix;
        rows += sep;
        rows += draw.seq;
        rows += sep;
        rows += draw.drawTime;
        rows += sep;
        rows += draw.numbers;
        rows += sep;
        rows += std::to_string(draw.seed);
    }
    // The rows are wrapped twice: as {"data":...}, then as the string data of the success
    // envelope.
    return {success(dataObject(rows)), "select_draw", "ok"};
}

Health DrawService::health() const {
    const auto held = m_held.snapshot();
    std::string storeError;
    {
        std::lock_guard lock(m_storeMutex);
        storeError = m_storeError;
    }
    // Calls are still answered from memory, but a balancer had better send
    // clients to an instance that reads the store.
    if (!storeError.empty()) {
        // A store error outranks everything else, even when draws are already held in memory.
        return {false, "the store cannot be read: " + storeError};
    }
    if (!held) {
        return {false, "the store has not been read yet"};
    }
    if (held->draws.empty()) {
        return {false, "no draw is stored yet"};
    }
    // draws.front() is the newest draw.
    return {true, "newest draw " + held->draws.front().issue()};
}

std::string DrawService::newestIssue() const {
    const auto held = m_held.snapshot();
    // An empty string when nothing has been read or no draw is stored.
    return held && !held->draws.empty() ? held->draws.front().issue() : std::string();
}

}  // namespace quorsa::drawservice
