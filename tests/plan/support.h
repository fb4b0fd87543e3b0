#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// A test-side copy of the generator rule, so predictions are checked
// against the rule rather than against the engine itself.
inline std::int32_t firstRaw(std::int32_t seed) {
    const std::uint32_t state = static_cast<std::uint32_t>(seed) * 214013u + 2531011u;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

inline std::string parityFor(std::int32_t seed) {
    return firstRaw(seed) % 2 == 0 ? "单" : "双";
}

// nameHash of "和值单双": the first six hex digits of the MD5 of its GBK bytes.
inline constexpr std::int32_t kSumParityHash = 6997560;

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

#ifdef QUORSA_PLAN_BACKTEST
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// plan-backtest with `arguments` (shell words), its output and exit code.
inline ToolRun runBacktest(const std::string& arguments) {
    const auto dir = std::filesystem::temp_directory_path();
    // Test processes may run side by side: the process id keeps them apart.
    const std::string tag = std::to_string(::getpid()) + "_" +
                            std::to_string(reinterpret_cast<std::uintptr_t>(&arguments));
    const std::string outPath = (dir / ("plan_backtest_out_" + tag)).string();
    const std::string errPath = (dir / ("plan_backtest_err_" + tag)).string();
    const std::string command = std::string("'") + QUORSA_PLAN_BACKTEST + "' " + arguments + " >'" +
                                outPath + "' 2>'" + errPath + "'";
    ToolRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

#endif
