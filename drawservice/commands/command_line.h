#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// draw-service [--listen ADDR:PORT] [--data FILE | --database URL] [--demo-interval SECONDS]
//              [--no-simulate] [--announce-version V] [--download-dir DIR]
//              [--trusted-proxy ADDR[,ADDR]]... [--per-address N] [--public-url URL]
// draw-service init-db [--data FILE | --database URL] [--no-simulate]
// draw-service import [--data FILE | --database URL] CSV
// draw-service publish [--data FILE | --database URL] ISSUE NUMBERS [--time TIME]
// draw-service --help
namespace quorsa::drawservice {

struct CommandLine {
    enum class Mode { Serve, InitDb, Import, Publish, Help };
    Mode mode = Mode::Serve;
    std::string host = "127.0.0.1";
    int port = 19300;
    std::string dataFile;           // empty: defaultDataFile() (unless database)
    std::string database;           // postgresql://… ; empty: the SQLite file
    std::int64_t demoInterval = 0;  // 0: the real schedule
    bool simulate = true;           // false: only imported and published draws
    std::string announceVersion = "1.15";
    std::string downloadDir;
    // The HTTP front's limits.
    std::vector<std::string> trustedProxies;  // normal address text
    std::size_t perAddress = 64;              // connections per address group
    std::string publicUrl;  // without a trailing "/"; empty: the address a request came to
    std::string csvFile;    // import
    std::string issue;      // publish
    std::string numbers;    // publish
    std::string drawTime;   // publish; empty: the issue's time on the schedule
};

// False and `error` for anything not in the synopsis above.
bool parseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// "ADDR:PORT" or "[V6ADDR]:PORT", port 0 .. 65535.
bool parseListenAddress(const std::string& text, std::string& host, int& port);

// An http or https URL with a host, and an optional port and path, of
// characters safe in an announced address and in the advert page's links;
// `base` is it without a trailing "/".
bool parsePublicUrl(const std::string& text, std::string& base);

// $XDG_DATA_HOME, else ~/.local/share, then quorsa/draw-service.db.
std::string defaultDataFile();

const char* usageText();

}  // namespace quorsa::drawservice
