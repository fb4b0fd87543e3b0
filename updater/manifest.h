#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// What a release signs: a small manifest naming the program, its version and
// the package's size and SHA-256. The signature covers the manifest's bytes,
// so a package is accepted only as the program and version it was released as.
//
// The manifest is UTF-8 text of four lines, each ended by "\n", in this order:
//   name=<program name>
//   version=<version text>
//   size=<package size in bytes, decimal>
//   sha256=<SHA-256 of the package, 64 lowercase hex digits>
struct evp_md_ctx_st;

namespace quorsa::updater {

inline constexpr std::size_t kMaxManifestBytes = 4096;

struct Manifest {
    std::string name;
    std::string version;
    std::uint64_t size = 0;
    std::string sha256;
};

// The manifest's text; empty when a field cannot be written (an empty name or
// version, a line break or control character in one, a malformed hash).
std::string manifestText(const Manifest& manifest);

// Reads exactly the format above; anything else is refused with `error` set.
bool parseManifest(std::string_view text, Manifest& manifest, std::string& error);

// What the updater was asked for: the program it replaces, the version the
// service announced and the version now running.
struct ManifestExpectation {
    std::string name;
    std::string announcedVersion;
    std::string currentVersion;
    std::uint64_t maxSize = 0;
};

// True when the manifest is a release of that program, of the announced
// version, newer than the running one and within the size limit; otherwise
// false with a user-readable `error`.
bool checkManifest(const Manifest& manifest, const ManifestExpectation& expected,
                   std::string& error);

// SHA-256 over data given in pieces.
class Sha256 {
public:
    Sha256();

    void update(std::span<const unsigned char> data);
    // 64 lowercase hex digits; the object is spent afterwards.
    std::string hexDigest();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
};

std::string sha256Hex(std::span<const unsigned char> data);

}  // namespace quorsa::updater
