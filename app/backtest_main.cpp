// plan-backtest [--periods N] [--seed S] [--report [--json] [--plan TEXT]...] FILE
// Replays a file of draws (newest first, fields joined by "|+|") through the
// plan engine as the plan view's rebuild does and prints the plan box text,
// or with --report how the plan's hit rate compares with chance; several
// --plan options report every plan with its Holm-adjusted p-value.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_settings.h"
#include "draws/draw_record.h"
#include "draws/draw_validation.h"
#include "draws/plan_analysis.h"
#include "draws/plan_board.h"
#include "draws/plan_replay.h"
#include "draws/plan_statistics.h"
#include "plan/hit_statistics.h"
#include "plan/issue_number.h"
#include "plan/plan_engine.h"
#include "platform/encoding.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace {

using namespace quorsa;

// The engine's message boxes become lines on standard error.
class StderrMessages final : public platform::MessageSink {
public:
    // The title is dropped, so each engine message becomes one line of text on standard error.
    void information(const std::string& text, const std::string&) override {
        std::cerr << text << '\n';
    }
    // Every question the engine asks is answered no, so the run never stops for input; the
    // question still shows on standard error.
    bool confirm(const std::string& text, const std::string&) override {
        std::cerr << text << '\n';
        return false;
    }
};

// Returns 2, the exit code for a bad command line. With an empty problem only the help text is
// printed, and --help then returns 0 itself.
int usage(const std::string& problem) {
    if (!problem.empty())
        std::cerr << "plan-backtest: " << problem << '\n';
    std::cerr << "usage: plan-backtest [--periods N] [--seed S] [--report [--json] [--plan TEXT]...] FILE\n"
                 "  --periods N  periods one prediction covers, 1 to 3 (default 3)\n"
                 "  --seed S     seed of the newest draw instead of its own\n"
                 "  --report     the plan's hit rate against chance instead of the plan text\n"
                 "  --json       the report as one JSON object\n"
                 "  --plan TEXT  the plan to report on, a plan kind or a formula text\n"
                 "               (default: this build's plan kind); given more than once,\n"
                 "               every plan with its p-value adjusted for the others (Holm)\n";
    return 2;
}

// A whole decimal number within the range, nothing else around it.
bool parseInt(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    // Empty text must be refused here: strtoll would stop at the start, which is also the end, and
    // the text would pass as 0.
    if (text.empty())
        return false;
    // strtoll sets errno only on overflow, so a value left over from an earlier call would refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used and fit the range. For example, "3x" stops at 'x', "4" is above
    // the periods maximum of 3, and a 64-bit-sized seed overflows or falls outside int32; all
    // three are refused.
    if (errno != 0 || end != text.c_str() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

// Two decimals and a percent sign, for example 0.1234 gives "12.34%".
std::string percent(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", rate * 100);
    return text;
}

// Flattens the analysis and its verdict into one JSON object. printReports adds "holmP" to it when
// several plans are reported.
nlohmann::json reportJson(const draws::PlanAnalysis& a) {
    const plan::PlanVerdict& v = a.verdict;
    return {
            {"plan", a.planText},
            {"planName", a.planName},
            {"periods", a.periods},
            {"draws", a.draws},
            {"lines", v.lines},
            {"hits", v.hits},
            {"misses", v.misses},
            {"hitRate", v.hitRate},
            {"chanceRate", v.chanceRate},
            {"wilsonLow", v.wilson.low},
            {"wilsonHigh", v.wilson.high},
            {"pValue", v.pValue},
            {"longestMissRun", v.longestMissRun},
            {"longestMissRunChance", v.longestMissRunChance},
            {"verdict", v.sentence},
    };
}

void reportText(const draws::PlanAnalysis& a) {
    const plan::PlanVerdict& v = a.verdict;
    std::cout << "计划：" << a.planText << '\n'
                  << "期数：" << a.periods << '\n'
                  << "开奖：" << a.draws << '\n'
                  << "结算行数：" << v.lines << '\n'
                  << "中：" << v.hits << '\n'
                  << "挂：" << v.misses << '\n'
                  << "命中率：" << percent(v.hitRate) << '\n'
                  << "随机命中率：" << percent(v.chanceRate) << '\n'
                  << "95%区间：" << percent(v.wilson.low) << " - " << percent(v.wilson.high) << '\n'
                  << "p值：" << plan::formatPValue(v.pValue) << '\n'
                  << "最长连挂：" << v.longestMissRun << '\n'
                  << "随机出现如此连挂的概率：" << percent(v.longestMissRunChance) << '\n'
                  << "结论：" << v.sentence << '\n';
}

// The flush happens before the stream is checked, so a write that failed while buffered, such as
// to a closed pipe, still gives exit code 1.
int printReport(const draws::PlanAnalysis& a, bool json) {
    if (json) {
        std::cout << reportJson(a).dump(2) << '\n';
    } else {
        reportText(a);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

// Every plan as on its own, with the p-value adjusted over all of them: the
// JSON an array in the order given, the text one block per plan and the
// board's sentence last.
int printReports(const std::vector<draws::PlanAnalysis>& all, bool json) {
    std::vector<double> p;
    for (const draws::PlanAnalysis& a : all)
        p.push_back(a.verdict.pValue);
    // holmAdjust gets the raw p-values in the order the plans were given, and holm[i] is read back
    // as the adjusted value of plan i.
    const std::vector<double> holm = plan::holmAdjust(p);
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < all.size(); ++i) {
            nlohmann::json one = reportJson(all[i]);
            one["holmP"] = holm[i];
            list.push_back(std::move(one));
        }
        std::cout << list.dump(2) << '\n';
    } else {
        // raw counts plans whose unadjusted p-value is below the board level. significant names
        // only those that stay below it after the Holm adjustment.
        std::size_t raw = 0;
        std::vector<std::string> significant;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const plan::PlanVerdict& v = all[i].verdict;
            if (i > 0)
                std::cout << '\n';
            reportText(all[i]);
            std::cout << "校正p值（Holm）：" << plan::formatPValue(holm[i]) << '\n';
            // A plan with no settled lines still prints its block, but it is left out of both
            // counts.
            if (v.lines <= 0)
                continue;
            raw += v.pValue < draws::kBoardLevel ? 1 : 0;
            if (holm[i] < draws::kBoardLevel) {
                // Each entry looks like "name（3期，高于随机）", with the direction taken from the hit
                // rate against chance.
                significant.push_back(all[i].planName + "（" + std::to_string(all[i].periods) +
                                      "期，" + (v.hitRate > v.chanceRate ? "高于随机" : "低于随机") +
                                      "）");
            }
        }
        // The total passed on counts every plan given, including those skipped for having no
        // lines.
        std::cout << '\n' << "总结：" << draws::boardSummary(all.size(), raw, significant) << '\n';
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults: three periods, the newest draw's own seed, and the plan text printed rather than a
    // report.
    std::int32_t periods = 3;
    bool haveSeed = false;
    std::int32_t seed = 0;
    bool report = false;
    bool json = false;
    std::vector<std::string> planTexts;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--report") {
            report = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--plan") {
            // The bounds check comes before argv[++i], so a trailing option without a value is
            // refused rather than read past the end.
            if (i + 1 >= argc)
                return usage(arg + " needs a value");
            planTexts.emplace_back(argv[++i]);
            // Both the engine and the report expect a non-empty, valid UTF-8 plan text.
            if (!platform::isValidUtf8(planTexts.back()) || planTexts.back().empty())
                return usage("--plan must be UTF-8 text");
        } else if (arg == "--periods" || arg == "--seed") {
            if (i + 1 >= argc)
                return usage(arg + " needs a value");
            const std::string value = argv[++i];
            std::int64_t number = 0;
            if (arg == "--periods") {
                if (!parseInt(value, 1, 3, number))
                    return usage("--periods must be 1, 2 or 3");
                periods = static_cast<std::int32_t>(number);
            } else {
                if (!parseInt(value, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max(), number)) {
                    return usage("--seed must be a 32-bit integer");
                }
                seed = static_cast<std::int32_t>(number);
                haveSeed = true;
            }
        } else if (arg == "--help" || arg == "-h") {
            usage("");
            return 0;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return usage("unknown option " + arg);
        } else if (file.empty()) {
            file = arg;
        } else {
            return usage("only one FILE");
        }
    }
    if (file.empty())
        return usage("no FILE given");
    // Without --report, --json and --plan would have nothing to act on, so giving them is an error
    // rather than being silently ignored.
    if (!report && (json || !planTexts.empty()))
        return usage("--json and --plan go with --report");

    // The file is read in binary mode, so a Windows line end arrives as a trailing '\r' and is
    // removed by hand below.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "plan-backtest: cannot read " << file << '\n';
        return 1;
    }
    draws::DrawHistory history;
    std::string line;
    std::size_t lineNumber = 0;
    // The current time is taken once, so every draw is checked for being impossible against the
    // same moment.
    const std::int64_t nowUnix = std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines that are empty or hold only spaces and tabs are skipped without any warning.
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        // The row is parsed before checking UTF-8, but the UTF-8 problem is reported first when a
        // line has both.
        const auto record = draws::parseDrawRow(line);
        std::string problem;
        if (!platform::isValidUtf8(line)) {
            problem = "not UTF-8 text";
        } else if (!record) {
            problem = "not five fields joined by \"|+|\"";
        }
        if (!problem.empty()) {
            std::cerr << file << ":" << lineNumber << ": bad draw line skipped: " << problem
                      << '\n';
            continue;
        }
        // A draw that cannot have happened would make hits of its own: the
        // file is refused rather than replayed without it.
        if (const std::string impossible = draws::impossibleDrawReason(*record, nowUnix);
            !impossible.empty()) {
            std::cerr << file << ":" << lineNumber << ": impossible draw " << record->fullIssue()
                      << " (" << record->numbers << "): " << impossible << '\n';
            return 1;
        }
        // The replay is newest first; a draw out of order or twice would
        // settle periods it does not belong to.
        if (!history.empty() &&
            !plan::isNewerIssue(history.back().fullIssue(), record->fullIssue())) {
            std::cerr << file << ":" << lineNumber << ": draw " << record->fullIssue()
                      << " is not older than the draw before it (" << history.back().fullIssue()
                      << "): draws must be newest first, each issue once\n";
            return 1;
        }
        history.push_back(*record);
    }
    // Only bad() means a read error. At end of file getline sets the fail bit, and that is the
    // normal way the loop ends.
    if (in.bad()) {
        std::cerr << "plan-backtest: cannot read " << file << '\n';
        return 1;
    }

    // Because the file is newest first, front() is the newest draw; only its seed is replaced.
    if (haveSeed && !history.empty())
        history.front().seed = seed;
    if (report) {
        // With no --plan, the report covers this build's plan kind, just as the client uses it.
        if (planTexts.empty())
            planTexts.emplace_back(app::kPlanKind);
        std::vector<draws::PlanAnalysis> all;
        for (const std::string& text : planTexts) {
            // The first plan that cannot be analysed stops the whole run with exit code 2, and
            // nothing is printed to standard output.
            all.push_back(draws::analysePlan(text, periods, history));
            if (!all.back().ok) {
                std::cerr << "plan-backtest: " << all.back().error << '\n';
                return 2;
            }
        }
        // One plan keeps the report it always had.
        return all.size() == 1 ? printReport(all.front(), json) : printReports(all, json);
    }
    StderrMessages messages;
    // Messages from the engine go to standard error, so standard output holds only the plan box
    // text.
    plan::PlanEngine engine(messages);
    auto& book = engine.book();
    const std::string planKind(app::kPlanKind);
    // The same set-up as the client's start-up.
    book.addPlan(planKind, planKind, periods);
    book.setMaxLines(0);
    book.setHitChance(80);
    book.setResetOnMisses(0);
    // Every draw in the file is replayed, as the plan view's rebuild does for the whole history.
    draws::replayDraws(book, history, periods, history.size());

    plan::PlanEntry copy;
    // copyPlan fills copy with the plan's entry, which planBoxText needs alongside the plan text.
    book.copyPlan(planKind, copy);
    // Byte for byte what the plan box holds, so scripts can compare it.
    std::cout << draws::planBoxText(book.planText(planKind), copy);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
