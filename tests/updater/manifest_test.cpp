/*
 * Checks the update manifest format. parseManifest accepts only four key=value lines, each ending
 * in a single LF, in a fixed order, and manifestText writes them back byte for byte. Every other
 * input is refused with an error, and the output is left as it was. checkManifest compares a
 * parsed manifest with the expected name, the announced version, the running version and a size
 * limit. The last test checks that Sha256 fed one byte at a time gives the same digest as
 * sha256Hex does in one call.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace quorsa::updater {
namespace {

// 64 lower-case hex characters, the shape of a SHA-256 digest; the refusal cases shorten it or
// switch it to upper case to reach the hash checks.
const std::string kHash(64, 'a');
// The one accepted layout: name, version, size, sha256, each ending in a single LF. Most refusal
// cases below are built by changing this text.
const std::string kGood = "name=江苏快三\nversion=9.9\nsize=1234\nsha256=" + kHash + "\n";

TEST(Manifest, ReadsTheFourLinesItIsWrittenAs) {
    Manifest manifest;
    std::string error;
    ASSERT_TRUE(parseManifest(kGood, manifest, error)) << error;
    EXPECT_EQ(manifest.name, "江苏快三");
    EXPECT_EQ(manifest.version, "9.9");
    EXPECT_EQ(manifest.size, 1234u);
    EXPECT_EQ(manifest.sha256, kHash);
    // Writing the parsed manifest must give back the identical bytes, so parsing and writing
    // round-trip exactly.
    EXPECT_EQ(manifestText(manifest), kGood);
}

TEST(Manifest, RefusesAnythingElse) {
    const std::string tail = "size=1234\nsha256=" + kHash + "\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no final line break", kGood.substr(0, kGood.size() - 1)},
        {"a line more", kGood + "extra=1\n"},
        {"lines in another order", "version=9.9\nname=江苏快三\n" + tail},
        {"a line missing", "name=江苏快三\n" + tail},
        {"a key twice", "name=江苏快三\nname=江苏快三\n" + tail},
        {"Windows line ends",
         "name=江苏快三\r\nversion=9.9\r\nsize=1234\r\nsha256=" + kHash + "\r\n"},
        {"an empty name", "name=\nversion=9.9\n" + tail},
        {"an empty version", "name=江苏快三\nversion=\n" + tail},
        {"a control character", "name=江\t苏\nversion=9.9\n" + tail},
        {"a size with a sign", "name=a\nversion=9.9\nsize=+1\nsha256=" + kHash + "\n"},
        {"a size with a leading zero", "name=a\nversion=9.9\nsize=01\nsha256=" + kHash + "\n"},
        {"a size past 2^53", "name=a\nversion=9.9\nsize=9007199254740993\nsha256=" + kHash + "\n"},
        {"a size that is no number", "name=a\nversion=9.9\nsize=12k\nsha256=" + kHash + "\n"},
        {"a short hash", "name=a\nversion=9.9\nsize=1\nsha256=" + kHash.substr(1) + "\n"},
        {"an upper-case hash",
         "name=a\nversion=9.9\nsize=1\nsha256=" + std::string(64, 'A') + "\n"},
        {"a key with spaces", "name = a\nversion=9.9\n" + tail},
        {"too long", "name=" + std::string(kMaxManifestBytes, 'x') + "\nversion=9.9\n" + tail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manifest manifest;
        // The name is preset so the test can see that a refused parse leaves the output unchanged
        // rather than partly filled.
        manifest.name = "untouched";
        std::string error;
        EXPECT_FALSE(parseManifest(c.text, manifest, error));
        // Every refusal must give a reason, or the caller would have nothing to show.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(manifest.name, "untouched");
    }
}

TEST(Manifest, AcceptsOnlyThisProgramsAnnouncedNewerVersionWithinTheLimit) {
    // Fields in order: expected name, announced version, running version, size limit in bytes. The
    // Manifest initialisers below are name, version, size, hash instead.
    const ManifestExpectation expected{"江苏快三", "1.2", "1.15", 5000};
    const struct {
        const char* name;
        Manifest manifest;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"the announced release", {"江苏快三", "1.2", 5000, kHash}, nullptr},
        {"another program", {"其他程序", "1.2", 10, kHash}, "其他程序"},
        {"another version than announced", {"江苏快三", "1.3", 10, kHash}, "1.3"},
        {"the same text read as another number", {"江苏快三", "1.20", 10, kHash}, "1.20"},
        {"over the size limit", {"江苏快三", "1.2", 5001, kHash}, "5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Acceptance must match the table, and each refusal must quote the offending value, such
        // as the other name or the 5000 limit. A size of 5000 passes and 5001 does not.
        EXPECT_EQ(checkManifest(c.manifest, expected, error), c.error == nullptr) << error;
        if (c.error != nullptr) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }

    // Announced and signed, but not newer than what runs: a rollback. 1.10 is
    // below 1.9 as the client compares versions.
    const struct {
        const char* version;
        const char* current;
    } rollbacks[] = {{"1.0", "1.15"}, {"1.15", "1.15"}, {"1.10", "1.9"}, {"x", "1.15"}};
    for (const auto& r : rollbacks) {
        SCOPED_TRACE(std::string(r.version) + " over " + r.current);
        std::string error;
        // Each manifest version is also the announced one, so only the not-newer-than-running
        // check can refuse it. The non-numeric x must be refused with the same message.
        EXPECT_FALSE(checkManifest({"江苏快三", r.version, 10, kHash},
                                   {"江苏快三", r.version, r.current, 5000}, error));
        EXPECT_NE(error.find("不比当前版本"), std::string::npos) << error;
    }
}

TEST(Manifest, HashesInPiecesAsInOne) {
    // The standard's two-block example.
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const char* expected = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    EXPECT_EQ(sha256Hex({reinterpret_cast<const unsigned char*>(text.data()), text.size()}),
              expected);
    // The text is 56 bytes; adding the 0x80 byte and the 8 length bytes makes 65, past one 64-byte
    // block. Feeding one byte per update therefore checks that partial blocks are carried across
    // calls.
    Sha256 pieces;
    for (char c : text)
        pieces.update({reinterpret_cast<const unsigned char*>(&c), 1});
    EXPECT_EQ(pieces.hexDigest(), expected);
}

}  // namespace
}  // namespace quorsa::updater
