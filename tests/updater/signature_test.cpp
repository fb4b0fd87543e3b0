/*
 * Tests signing and verification with the test key pair, and the check that refuses some public
 * keys outside a test build. It also tests the sign-package program, which writes a manifest and
 * its signature beside a file. A signature from signData over exact bytes must verify, and any
 * change to a byte, the key or a length must fail with a reason. The sign-package tests run the
 * built executable as a separate process and inspect what it leaves in a temporary directory.
 */
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

#include "updater/trusted_key.h"

using namespace std::string_literals;

namespace quorsa::updater {
namespace {

// Reads the whole file in binary mode; a missing file gives an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads a fixture from the test data directory that the build passes in as QUORSA_TEST_DATA.
std::string data(const char* name) {
    return readFile(std::string(QUORSA_TEST_DATA) + "/" + name);
}

// The s suffix keeps the embedded zero byte and the text after it; a plain char pointer would end
// at the zero.
const std::string kPackage = "a package\0with a zero byte and more"s;

TEST(Signature, TheTestsKeyPairSignsAndVerifies) {
    const std::string privateKey = readFile(QUORSA_UPDATE_TEST_PRIVATE_KEY);
    const std::string publicKey = readFile(QUORSA_UPDATE_TEST_PUBLIC_KEY);
    std::string signature;
    std::string error;
    ASSERT_TRUE(signData(privateKey, asBytes(kPackage), signature, error)) << error;
    // Signatures from signData have one fixed length; the cut-short and one-byte-more cases below
    // rely on it.
    EXPECT_EQ(signature.size(), kSignatureSize);
    EXPECT_TRUE(verifySignature(publicKey, asBytes(kPackage), asBytes(signature), error)) << error;
}

TEST(Signature, RefusesEverythingButTheExactSignedBytesUnderTheTrustedKey) {
    const std::string publicKey = readFile(QUORSA_UPDATE_TEST_PUBLIC_KEY);
    std::string good;
    std::string error;
    ASSERT_TRUE(signData(readFile(QUORSA_UPDATE_TEST_PRIVATE_KEY), asBytes(kPackage), good, error));
    std::string byOtherKey;
    ASSERT_TRUE(signData(data("untrusted-private-key.pem"), asBytes(kPackage), byOtherKey, error));

    std::string flippedSignature = good;
    // Flips the lowest bit of one signature byte, and below it the top bit of the last data byte,
    // so each input differs from the valid one by a single bit.
    flippedSignature[10] = static_cast<char>(flippedSignature[10] ^ 0x01);
    std::string flippedData = kPackage;
    flippedData.back() = static_cast<char>(flippedData.back() ^ 0x80);

    struct Case {
        const char* name;
        std::string key;
        std::string data;
        std::string signature;
    };
    // Each case changes exactly one thing from the set that verifies: the test public key,
    // kPackage and good.
    const Case cases[] = {
        {"one bit of the signature", publicKey, kPackage, flippedSignature},
        {"one bit of the data", publicKey, flippedData, good},
        {"data cut short", publicKey, kPackage.substr(0, kPackage.size() - 1), good},
        {"data with a byte more", publicKey, kPackage + "x", good},
        {"signature cut short", publicKey, kPackage, good.substr(0, 63)},
        {"signature with a byte more", publicKey, kPackage, good + "x"},
        {"empty signature", publicKey, kPackage, ""},
        {"signed by another key", publicKey, kPackage, byOtherKey},
        {"checked against another key", data("untrusted-public-key.pem"), kPackage, good},
        {"a key of another algorithm", data("p256-public-key.pem"), kPackage, good},
        {"no key at all", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", kPackage,
         good},
        {"a private key where the public one belongs", readFile(QUORSA_UPDATE_TEST_PRIVATE_KEY),
         kPackage, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(verifySignature(c.key, asBytes(c.data), asBytes(c.signature), why));
        // A refusal must carry a reason, even when the key itself cannot be read.
        EXPECT_FALSE(why.empty());
    }
}

// The published test key: read back from the history by the build.
std::string publishedPublicKey() {
    // An empty path from the build means the key file is not available, and the TrustedKey test
    // then skips its second half.
    return std::string(QUORSA_PUBLISHED_TEST_PUBLIC_KEY).empty()
               ? std::string()
               : readFile(QUORSA_PUBLISHED_TEST_PUBLIC_KEY);
}

TEST(TrustedKey, NoKeyAndThePublishedTestKeyAreRefusedOutsideATestBuild) {
    const std::string ours = readFile(QUORSA_UPDATE_TEST_PUBLIC_KEY);
    // trustProblem returns an empty string for an acceptable key. The second argument marks a test
    // build, and an empty or unreadable key is refused either way.
    EXPECT_TRUE(trustProblem(ours, false).empty()) << trustProblem(ours, false);
    EXPECT_FALSE(trustProblem("", false).empty());
    EXPECT_FALSE(trustProblem("", true).empty());
    EXPECT_FALSE(
        trustProblem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", true).empty());

    const std::string published = publishedPublicKey();
    if (published.empty())
        GTEST_SKIP() << "the published test key is not in this checkout's history";
    // The fingerprint the builds refuse is that key's.
    EXPECT_EQ(publicKeyFingerprint(published), kPublishedTestKeyFingerprint);
    EXPECT_NE(publicKeyFingerprint(ours), kPublishedTestKeyFingerprint);
    // The published test key is refused only when the flag is false, so it is accepted in test
    // builds and nowhere else.
    EXPECT_FALSE(trustProblem(published, false).empty());
    EXPECT_TRUE(trustProblem(published, true).empty());
}

// SHA-256 of "abc", the standard's own example.
constexpr const char* kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(SignPackage, WritesTheManifestAndItsSignatureBesideTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("package.bin").toStdString();
    {
        std::ofstream out(file, std::ios::binary);
        // The three bytes abc, so the manifest must state size=3 and the standard digest of abc.
        out << "abc";
    }
    // Arguments are private key, file, program name and version; exit code 0 is expected with both
    // side files written.
    EXPECT_EQ(QProcess::execute(SIGN_PACKAGE_PATH,
                                {QUORSA_UPDATE_TEST_PRIVATE_KEY, QString::fromStdString(file),
                                 QStringLiteral("江苏快三"), QStringLiteral("9.9")}),
              0);
    const std::string manifest = readFile(file + ".manifest");
    EXPECT_EQ(manifest, "name=江苏快三\nversion=9.9\nsize=3\nsha256="s + kAbcSha256 + "\n");
    const std::string signature = readFile(file + ".manifest.sig");
    std::string error;
    EXPECT_TRUE(verifySignature(readFile(QUORSA_UPDATE_TEST_PUBLIC_KEY), asBytes(manifest),
                                asBytes(signature), error))
        << error;
    // The package's own bytes are not what is signed.
    EXPECT_FALSE(verifySignature(readFile(QUORSA_UPDATE_TEST_PUBLIC_KEY), asBytes("abc"),
                                 asBytes(signature), error));
}

TEST(SignPackage, FailsWithoutWritingOnBadInput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("package.bin");
    {
        std::ofstream out(file.toStdString(), std::ios::binary);
        out << kPackage;
    }
    const QString name = QStringLiteral("江苏快三");
    const QString version = QStringLiteral("9.9");
    struct Case {
        const char* name;
        QStringList arguments;
    };
    // Each case leaves out arguments, passes the wrong kind of key or a missing path, or gives a
    // name or version the manifest format refuses. A name with a line break would otherwise add an
    // extra version line.
    const Case cases[] = {
        {"no arguments", {}},
        {"no name or version", {QUORSA_UPDATE_TEST_PRIVATE_KEY, file}},
        {"no version", {QUORSA_UPDATE_TEST_PRIVATE_KEY, file, name}},
        {"a public key", {QUORSA_UPDATE_TEST_PUBLIC_KEY, file, name, version}},
        {"a missing key", {dir.filePath("missing.pem"), file, name, version}},
        {"a missing file",
         {QUORSA_UPDATE_TEST_PRIVATE_KEY, dir.filePath("missing.bin"), name, version}},
        {"an empty version", {QUORSA_UPDATE_TEST_PRIVATE_KEY, file, name, QString()}},
        {"a name of two lines",
         {QUORSA_UPDATE_TEST_PRIVATE_KEY, file, name + "\nversion=1", version}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(SIGN_PACKAGE_PATH, c.arguments);
        // A 30-second limit, so a signer that hangs fails the test instead of blocking it.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_NE(process.exitCode(), 0);
        // Only the package may remain, so on failure neither the .manifest nor the .manifest.sig
        // file may exist, not even partly written.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"package.bin"});
    }
}

}  // namespace
}  // namespace quorsa::updater
