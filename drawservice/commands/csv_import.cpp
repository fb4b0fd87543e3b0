/*
 * Turns CSV text of real draws into checked draws, then adds them to a store. parseDrawCsv walks
 * the text line by line, splits each line into fields, skips a header only on the first non-blank
 * line, and checks each row with checkRealDraw. It records every refusal with its 1-based line,
 * and refuses a repeated issue by pointing at its first line. importDrawCsv runs that parse, seeds
 * each accepted draw, and hands the whole batch to the store in one addChecked call. It then
 * counts the outcomes and reports conflicts against the lines the draws came from.
 */
#include "drawservice/commands/csv_import.h"

#include <algorithm>
#include <optional>
#include <map>

#include "drawservice/schedule/draw_schedule.h"
#include "drawservice/commands/real_draw.h"
#include "drawservice/secure_random.h"

namespace quorsa::drawservice {
namespace {

// Leading spaces and tabs go, and trailing spaces, tabs and '\r' go too, so a CRLF line end
// disappears before the line is split.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Fields of one CSV line; quotes may hold commas, "" is a quote. nullopt for
// an unclosed quote.
std::optional<std::vector<std::string>> csvFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // A quote opens or closes quoting anywhere in a field, not only at its start. So ab"c,d"e
    // gives the single field abc,de.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Trimming comes after the quotes are removed, so " 2,3 " becomes 2,3.
            fields.emplace_back(trimmed(field));
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    // The last field is always pushed, so a line that ends in a comma yields a trailing empty
    // field, and the result never has zero fields.
    fields.emplace_back(trimmed(field));
    return fields;
}

// A first line whose first field is text without a digit names columns: it
// cannot be a draw, not even a malformed one. An empty first field is a draw
// that lacks its issue.
bool looksLikeHeader(const std::vector<std::string>& fields) {
    // csvFields never returns an empty vector, so front() is always valid here.
    if (fields.front().empty()) {
        return false;
    }
    for (char c : fields.front()) {
        if (c >= '0' && c <= '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

ImportResult parseDrawCsv(std::string_view text, std::int64_t nowSeconds) {
    ImportResult result;
    // A UTF-8 byte order mark at the very start is dropped, so it never becomes part of the first
    // issue.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::map<std::string, std::size_t> seen;  // issue -> its line
    std::size_t lineNumber = 0;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line needs no newline: when none is found, the rest of the text is consumed
        // whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank lines are counted before they are skipped, so reported numbers match the file's
        // own lines.
        ++lineNumber;
        if (line.empty()) {
            continue;
        }
        const bool firstLine = first;
        // Only the first non-blank line may be a header. If that line has an unclosed quote, the
        // chance is spent anyway.
        first = false;
        auto bad = [&](std::string message) {
            result.problems.push_back({lineNumber, std::move(message)});
        };
        const auto fields = csvFields(line);
        if (!fields) {
            bad("unclosed quote");
            continue;
        }
        if (firstLine && looksLikeHeader(*fields)) {
            result.headerLine = lineNumber;
            continue;
        }
        std::string numbersField;
        if (fields->size() == 3) {
            numbersField = (*fields)[2];
        } else if (fields->size() == 5) {
            numbersField = (*fields)[2] + "," + (*fields)[3] + "," + (*fields)[4];
        } else {
            bad("expected 3 columns (issue, draw time, numbers), found " +
                std::to_string(fields->size()));
            continue;
        }
        const std::string& issue = (*fields)[0];
        std::string why;
        // An empty time field is refused here as "no draw time" rather than falling back to the
        // slot time.
        auto draw = (*fields)[1].empty()
                        ? std::nullopt
                        : checkRealDraw(issue, (*fields)[1], numbersField, nowSeconds, why);
        if (!draw) {
            bad(why.empty() ? "no draw time" : why);
        } else if (const auto [at, inserted] = seen.emplace(issue, lineNumber); !inserted) {
            bad("issue " + issue + " appears twice (first on line " + std::to_string(at->second) +
                ")");
        } else {
            result.draws.push_back(std::move(*draw));
            // drawLines stays index-aligned with draws; the conflict messages below rely on that.
            result.drawLines.push_back(lineNumber);
        }
    }
    return result;
}

bool importDrawCsv(DrawStore& store, std::string_view text, std::int64_t nowSeconds,
                   ImportResult& result, std::string& error) {
    result = parseDrawCsv(text, nowSeconds);
    // Every draw is seeded before the store is touched. A generator failure therefore returns with
    // nothing added.
    for (StoredDraw& draw : result.draws) {
        const auto seed = randomSeed();
        if (!seed) {
            error = "the secure random generator failed";
            return false;
        }
        draw.seed = *seed;
    }
    std::vector<CheckedAdd> outcomes;
    if (!store.addChecked(result.draws, outcomes, error)) {
        return false;
    }
    // outcomes[i] is read as the outcome of draws[i].
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        switch (outcomes[i].outcome) {
        case CheckedAdd::Outcome::Added:
            ++result.imported;
            break;
        case CheckedAdd::Outcome::AlreadyStored:
            ++result.alreadyStored;
            break;
        case CheckedAdd::Outcome::Conflict:
            result.problems.push_back(
                {result.drawLines[i], "issue " + result.draws[i].issue() + " is stored as " +
                                          describeDraw(outcomes[i].stored) + ", not " +
                                          describeDraw(result.draws[i])});
            break;
        }
    }
    // Conflicts are appended after the parse problems. The stable sort puts all problems back in
    // line order and keeps the order of those on the same line.
    std::stable_sort(result.problems.begin(), result.problems.end(),
                     [](const ImportProblem& a, const ImportProblem& b) { return a.line < b.line; });
    return true;
}

}  // namespace quorsa::drawservice
