#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorsa::app {

// How long the draw service may leave the fetches unanswered before the
// player is told: two failed attempts and a little, not one lost packet.
inline constexpr std::int64_t kOutageReportSeconds = 15;

// The host and port of a service address as the player reads them: no
// scheme, user or path, only characters a host name or address has (others
// become "?"), at most 64 of them. The address comes from the network.
std::string serviceAddressText(std::string_view url);

// What the countdown area says while the service at `url` cannot be reached.
std::string outageText(std::string_view url);

}  // namespace quorsa::app
