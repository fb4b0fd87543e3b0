/*
 * Issues and redeems the handshake's single-use call keys. issue stores each key under a rising
 * serial, together with the start of its key stream, and files it in its address group's list and
 * in the eviction order. redeem narrows the caller's keys by that stream prefix under the lock,
 * then lets the caller's callback try them with the lock released, and erases the one it accepts.
 * m_entries, m_byGroup and m_weights are changed only through erase, add and weigh, which keep the
 * three in step under m_mutex.
 */
#include "drawservice/front/call_keys.h"

#include <algorithm>

#include "drawservice/front/address_group.h"
#include "drawservice/secure_random.h"
#include "service/codec/codec.h"

namespace quorsa::drawservice {
namespace {

bool isHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::optional<std::string> CallKeyTable::issue(const ClientId& client) {
    auto key = randomCallKey();
    if (!key) {
        return std::nullopt;
    }
    Entry entry;
    entry.key = *key;
    // RC4 of kStreamPrefix zero bytes is the key stream itself, since XOR with zero changes
    // nothing.
    const std::string stream = codec::rc4(entry.key, std::string(kStreamPrefix, '\0'));
    std::copy(stream.begin(), stream.end(), entry.stream.begin());
    entry.address = client.address;
    entry.group = addressGroup(client.address);
    entry.port = client.port;

    std::lock_guard lock(m_mutex);
    // The time is read under the lock that also hands out the serial, so serial order and issue
    // order agree for the oldest-first expiry.
    const std::int64_t now = m_time.unixMillis();
    entry.issuedAt = now;
    expire(now);
    // The caller's own group gives up its oldest keys until it is below perAddress; with the
    // default 128 and 128 held, exactly one is dropped.
    for (;;) {
        const auto own = m_byGroup.find(entry.group);
        if (own == m_byGroup.end() || own->second.size() < m_limits.perAddress) {
            break;
        }
        erase(own->second.front());
    }
    // While the table is full, the heaviest group (most keys, the oldest key on a tie) loses its
    // oldest key.
    while (m_entries.size() >= m_limits.total && !m_weights.empty()) {
        erase(m_weights.begin()->oldest);
    }
    const Serial serial = m_nextSerial++;
    const std::string group = entry.group;
    m_entries.emplace(serial, std::move(entry));
    add(serial, group);
    return key;
}

bool CallKeyTable::redeem(const ClientId& client, std::string_view cipherBytes,
                          const std::function<bool(const std::string& key)>& accept) {
    struct Candidate {
        Serial serial;
        std::string key;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard lock(m_mutex);
        expire(m_time.unixMillis());
        const auto found = m_byGroup.find(addressGroup(client.address));
        if (found == m_byGroup.end()) {
            return false;
        }
        // Only as many stream bytes as the body has are checked: a 10-byte body tests 10 bytes,
        // and an empty body lets every key through to accept.
        const std::size_t checked = std::min(cipherBytes.size(), kStreamPrefix);
        auto plausible = [&](const Entry& entry) {
            for (std::size_t i = 0; i < checked; ++i) {
                // Under the right key each ciphertext byte XORs back to a hex digit, so one
                // non-hex byte rules the key out.
                if (!isHexDigit(static_cast<unsigned char>(cipherBytes[i]) ^ entry.stream[i])) {
                    return false;
                }
            }
            return true;
        };
        // Newest first, the same connection's keys before the others.
        for (int pass = 0; pass < 2; ++pass) {
            // Within each pass the group's serials run newest first; only keys issued to exactly
            // this address qualify, not the rest of its /64. Pass 0 takes the same port, pass 1
            // the others.
            for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
                const Entry& entry = m_entries.at(*it);
                if (entry.address == client.address &&
                    (entry.port == client.port) == (pass == 0) && plausible(entry)) {
                    candidates.push_back({*it, entry.key});
                }
            }
        }
    }
    // accept decodes the whole body, so it runs without the lock; that is why each candidate
    // carries a copy of its key.
    for (const Candidate& candidate : candidates) {
        if (!accept(candidate.key)) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        // The lock was released, so the key is looked up again before it is used up.
        if (m_entries.count(candidate.serial) == 0) {
            return false;  // used by a concurrent call, or gone meanwhile
        }
        erase(candidate.serial);
        return true;
    }
    return false;
}

std::size_t CallKeyTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::size_t CallKeyTable::sizeFor(const std::string& address) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_byGroup.find(addressGroup(address));
    return found == m_byGroup.end() ? 0 : found->second.size();
}

// m_entries is ordered by serial, so the scan stops at the first key still within lifetimeMillis.
void CallKeyTable::expire(std::int64_t now) {
    while (!m_entries.empty() &&
           now - m_entries.begin()->second.issuedAt >= m_limits.lifetimeMillis) {
        erase(m_entries.begin()->first);
    }
}

void CallKeyTable::erase(Serial serial) {
    const auto found = m_entries.find(serial);
    if (found == m_entries.end()) {
        return;
    }
    const std::string& group = found->second.group;
    const auto own = m_byGroup.find(group);
    if (own != m_byGroup.end()) {
        // The group's Weight is keyed by its size and oldest serial, so it is taken out of
        // m_weights before the list changes and put back afterwards; otherwise a stale Weight
        // would stay in the set.
        weigh(group, false);
        auto& serials = own->second;
        serials.erase(std::remove(serials.begin(), serials.end(), serial), serials.end());
        if (serials.empty()) {
            m_byGroup.erase(own);
        } else {
            weigh(group, true);
        }
    }
    m_entries.erase(found);
}

void CallKeyTable::add(Serial serial, const std::string& group) {
    weigh(group, false);
    // Serials are appended, so each group list stays oldest first.
    m_byGroup[group].push_back(serial);
    weigh(group, true);
}

// Takes the group out of the eviction order (before its keys change) or puts
// it back (after).
void CallKeyTable::weigh(const std::string& group, bool on) {
    const auto own = m_byGroup.find(group);
    // A missing or empty group has no Weight, so nothing is inserted or erased for it.
    if (own == m_byGroup.end() || own->second.empty()) {
        return;
    }
    const Weight weight{own->second.size(), own->second.front(), group};
    if (on) {
        m_weights.insert(weight);
    } else {
        m_weights.erase(weight);
    }
}

}  // namespace quorsa::drawservice
