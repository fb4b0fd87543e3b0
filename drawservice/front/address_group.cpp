/*
 * Maps a client address to the party that the per-address limits count, and tells loopback
 * addresses apart; both parse with inet_pton, so only numeric addresses are recognized.
 */
#include "drawservice/front/address_group.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace quorsa::drawservice {

std::string addressGroup(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    in6_addr v6{};
    char out[INET6_ADDRSTRLEN] = {};
    // Printing the address back with inet_ntop gives every spelling of one address the same group
    // text.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        inet_ntop(AF_INET, &v4, out, sizeof out);
        return out;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return text;
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        inet_ntop(AF_INET, &v6.s6_addr[12], out, sizeof out);
        return out;
    }
    // Zeroing the interface half leaves the prefix, e.g. 2001:db8:1:2:a:b:c:d becomes
    // 2001:db8:1:2::/64.
    std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out) + "/64";
}

bool isLoopbackAddress(std::string_view address) {
    const std::string text(address);
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            return v6.s6_addr[12] == 127;
        }
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

}  // namespace quorsa::drawservice
