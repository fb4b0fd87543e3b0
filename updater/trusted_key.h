#pragma once

#include <string>
#include <string_view>

// Which public key an updater may trust for releases.
namespace quorsa::updater {

// SHA-256 of the DER form of the key pair that tests once signed with. Its
// private half was published with the sources, so anyone can sign with it:
// only a build marked as a test build may trust it.
inline constexpr std::string_view kPublishedTestKeyFingerprint =
    "267c50a885a063af4df705fd4fa6c0a2d67296730d449fd9f67d6b99fb37b934";

// SHA-256 of the key's DER form in lowercase hex; empty when the text is no
// PEM public key.
std::string publicKeyFingerprint(std::string_view publicKeyPem);

// Empty when packages may be checked against `publicKeyPem`; otherwise why
// not: no key at all (a build that names no release key trusts none), or the
// published test key outside a test build.
std::string trustProblem(std::string_view publicKeyPem, bool testBuild);

}  // namespace quorsa::updater
