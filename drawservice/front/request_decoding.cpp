/*
 * Picks the DATA field out of a form body, tells a handshake from a call text, and turns a call
 * text into an Envelope. decodeWithKey strips an RC4 layer with the caller's key, checks for hex,
 * hex-decodes and strips a second layer, undoes percent-escapes and hands the text to
 * parseEnvelope. Each step returns nullopt or false on input it cannot read.
 */
#include "drawservice/front/request_decoding.h"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "service/codec/codec.h"

namespace quorsa::drawservice {
namespace {

constexpr std::string_view kHandshakePrefix = "GETRAND?";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Decimal text (or a JSON integer) as a value in [0, INT32_MAX].
std::optional<std::int32_t> randValue(const nlohmann::json& value) {
    // JSON integers are range-checked directly: 42 gives 42, while -1 or 2147483648 give nullopt.
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(n);
        }
        return std::nullopt;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    std::int32_t n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    // from_chars fails on a trailing character ("42x"), an overflow ("2147483648") or a leading
    // '+'; a leading '-' parses, so n < 0 is rejected here.
    if (text.empty() || ec != std::errc() || ptr != end || n < 0) {
        return std::nullopt;
    }
    return n;
}

std::optional<std::string> scalarText(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // An integer becomes its decimal text, so 7 gives "7"; floats, booleans, null, arrays and
    // objects give nullopt.
    if (value.is_number_integer()) {
        return value.dump();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> formData(std::string_view body) {
    // The first field named exactly DATA= wins, so "a=1&DATA=x%20y" yields "x y"; a bare "DATA"
    // without '=' does not match.
    while (!body.empty()) {
        const std::size_t amp = body.find('&');
        const std::string_view field = body.substr(0, amp);
        if (field.substr(0, 5) == "DATA=") {
            return codec::urlUnescape(field.substr(5));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        body.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool looksLikeHandshake(std::string_view data) {
    return data.substr(0, 7) == "GETRAND";
}

bool isHandshake(std::string_view data) {
    if (data.substr(0, kHandshakePrefix.size()) != kHandshakePrefix) {
        return false;
    }
    std::string_view seconds = data.substr(kHandshakePrefix.size());
    // One leading minus is allowed, then 1 to 20 digits: "GETRAND?-123" passes, but "GETRAND?" and
    // "GETRAND?-" do not.
    if (!seconds.empty() && seconds.front() == '-') {
        seconds.remove_prefix(1);
    }
    if (seconds.empty() || seconds.size() > 20) {
        return false;
    }
    for (char c : seconds) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool isCallText(std::string_view data) {
    // Odd lengths are rejected because the text is later hex-decoded two characters per byte.
    if (data.empty() || data.size() % 2 != 0) {
        return false;
    }
    for (char c : data) {
        if (!isHexDigit(c)) {
            return false;
        }
    }
    return true;
}

std::optional<Envelope> parseEnvelope(std::string_view text) {
    // With exceptions off, malformed JSON yields a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    const auto rand = json.find("rand");
    const auto funname = json.find("funname");
    const auto appid = json.find("appid");
    const auto param = json.find("param");
    if (rand == json.end() || funname == json.end() || appid == json.end() || param == json.end() ||
        !funname->is_string() || !param->is_array()) {
        return std::nullopt;
    }
    Envelope envelope;
    const auto randNumber = randValue(*rand);
    const auto appidText = scalarText(*appid);
    if (!randNumber || !appidText) {
        return std::nullopt;
    }
    envelope.rand = *randNumber;
    envelope.funname = funname->get<std::string>();
    envelope.appid = *appidText;
    // One unreadable item rejects the whole envelope rather than leaving a gap in param.
    for (const auto& item : *param) {
        auto itemText = scalarText(item);
        if (!itemText) {
            return std::nullopt;
        }
        envelope.param.push_back(std::move(*itemText));
    }
    return envelope;
}

DecodeAttempt decodeWithKey(std::string_view cipherBytes, std::string_view callKey) {
    DecodeAttempt attempt;
    const std::string inner = codec::rc4(callKey, cipherBytes);
    if (!isCallText(inner)) {
        return attempt;
    }
    // Set before parsing, so a caller can tell a wrong key (false) from a right key with a broken
    // envelope (true, no envelope).
    attempt.keyFits = true;
    const std::string escaped = codec::requestRc4Key().apply(codec::hexDecode(inner));
    attempt.envelope = parseEnvelope(codec::urlUnescape(escaped));
    return attempt;
}

}  // namespace quorsa::drawservice
