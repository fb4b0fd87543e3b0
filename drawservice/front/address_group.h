#pragma once

#include <string>
#include <string_view>

// Who counts as one party for the per-address limits. An IPv4 address is a
// party of its own; an IPv6 host usually has a whole /64 to pick addresses
// from, so every address of a /64 counts as one party.
namespace quorsa::drawservice {

// "a.b.c.d" for IPv4 (an IPv4-mapped IPv6 address included), "p:q:r:s::/64"
// for IPv6; anything else is returned as it is.
std::string addressGroup(std::string_view address);

// 127.0.0.0/8 and ::1.
bool isLoopbackAddress(std::string_view address);

}  // namespace quorsa::drawservice
