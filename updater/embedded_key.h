#pragma once

#include <string_view>

namespace quorsa::updater {

// The PEM public key this updater program trusts for releases, empty when its
// build names none. Each updater program is linked with its own definition,
// generated from its key file by embed_key.cmake.
std::string_view embeddedPublicKeyPem();

}  // namespace quorsa::updater
