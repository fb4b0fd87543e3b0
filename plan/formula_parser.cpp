/*
 * Turns formula text into plan descriptions. parse splits the text on "|+|" into entries, each
 * with its <expression>, its # comments and its [name] sections. expandBody rewrites each
 * section's space-separated tokens and feeds kinds and labels to two WrappedTextBuilders in
 * lockstep, so their items stay aligned. formulaPlans unwraps those lists for the first entry
 * only, pairing kinds with labels by position, and buildPlansFromFormula hands the pairs to the
 * engine's book.
 */
#include "plan/formula_parser.h"

#include <cmath>

#include "plan/plan_engine.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace quorsa::plan {

// The counter goes back to 1 and perLine to 0; with perLine 0, append puts a line break after
// every item.
void WrappedTextBuilder::clear() {
    m_text.clear();
    m_itemCounter = 1;
    m_perLine = 0;
    m_separator.clear();
    m_lineBreak.clear();
}

void WrappedTextBuilder::setup(std::int32_t perLine, const std::string& separator,
                               const std::string& lineBreak) {
    clear();
    m_perLine = perLine;
    m_separator = separator;
    m_lineBreak = lineBreak;
}

void WrappedTextBuilder::append(const std::string& item) {
    // With perLine 5 the counter runs 1 to 5. Items 1–4 take the separator, item 5 takes the
    // break, and the counter drops to 0 and then 1, so six items give "a b c d e\r\nf ". Every
    // item, the last included, keeps its trailing separator or break.
    if (m_perLine != 0 && m_itemCounter % m_perLine != 0) {
        m_text += item + m_separator;
    } else {
        m_text += item + m_lineBreak;
        m_itemCounter = 0;
    }
    ++m_itemCounter;
}

// expression takes everything from the first '<' to the last '>'. section captures a bracketed
// name, skips the rest of its line, then takes the body up to the next '[' or '#'. product matches
// single digits joined by '*', range two numbers joined by '~', and repeat one digit in ASCII or
// full-width parentheses.
FormulaPatterns::FormulaPatterns()
    : expression("<(.+)>"),
      comment("#(.*)"),
      section(R"(\[(.+)\].*\n([^\[#]*))"),
      product(R"((\d\*)+\d?)"),
      range(R"((\d+)~(\d+))"),
      repeat(R"([\(（](\d)[\)）])") {}

void FormulaParser::parse(const std::string& text, std::vector<FormulaEntry>& entries) {
    const auto parts = platform::splitText(text, "|+|");
    // Fresh entries, so a reused vector keeps nothing from earlier text.
    entries.assign(parts.size(), FormulaEntry{});
    for (std::size_t i = 0; i < parts.size(); ++i) {
        extractExpression(parts[i], entries[i].expression);
        extractComment(parts[i], entries[i].comment);
        extractSections(parts[i], entries[i]);
    }
}

bool FormulaParser::extractExpression(const std::string& part, std::string& expression) {
    const auto match = m_patterns->expression.search(part);
    // The part is still parsed for comments and sections; only its expression stays empty.
    if (!match.found) {
        m_messages->information("表达式格式错误！错误内容：" + part, "");
        return false;
    }
    expression = match.group(1);
    return true;
}

bool FormulaParser::extractComment(const std::string& part, std::string& comment) const {
    const auto matches = m_patterns->comment.searchAll(part);
    if (matches.empty())
        return false;
    for (const auto& match : matches)
        comment += match.group(1) + "\r\n";
    return true;
}

void FormulaParser::extractSections(const std::string& part, FormulaEntry& entry) {
    const auto matches = m_patterns->section.searchAll(part);
    entry.sectionCount = static_cast<std::int32_t>(matches.size());
    entry.sections.assign(matches.size(), FormulaSection{});
    for (std::size_t i = 0; i < matches.size(); ++i) {
        entry.sections[i].name = matches[i].group(1);
        expandBody(matches[i].group(2), entry.sections[i].labels, entry.sections[i].kinds);
    }
}

void FormulaParser::expandBody(const std::string& body, std::string& labels, std::string& kinds) {
    // The builders are members and are reset for each body.
    m_kindsBuilder.setup(5);
    m_labelsBuilder.setup(5);
    // Line breaks become spaces, so a double space yields an empty token that is appended as an
    // empty item in both lists.
    for (const auto& token : platform::splitText(platform::replaceAll(body, "\r\n", " "), " ")) {
        std::string a = token;
        std::string b = token;
        // Range is tried only when no product matched. For example, "2*3" keeps kind "2*3" but
        // gets label "6", and "3~5" becomes "3" in both.
        if (!applyProduct(a, b))
            applyRange(a, b);
        if (!applyRepeat(a, b)) {
            m_labelsBuilder.append(b);
            m_kindsBuilder.append(a);
        }
    }
    labels = m_labelsBuilder.getText();
    kinds = m_kindsBuilder.getText();
}

bool FormulaParser::applyProduct(const std::string& a, std::string& b) const {
    const auto match = m_patterns->product.search(a);
    if (!match.found) {
        b = a;
        return false;
    }
    // Replaces every occurrence of the matched text: "2*3*4" gives the label "24".
    b = platform::replaceAll(a, match.text, std::to_string(productOf(match.text)));
    return true;
}

std::int32_t FormulaParser::productOf(const std::string& m) {
    // Wraps at 32 bits like the integer it is shown as.
    std::uint32_t product = 1;
    for (const auto& factor : platform::splitText(m, "*")) {
        product *= static_cast<std::uint32_t>(platform::leadingInt(factor));
    }
    return static_cast<std::int32_t>(product);
}

bool FormulaParser::applyRepeat(std::string& a, std::string& b) {
    const auto match = m_patterns->repeat.search(a);
    if (!match.found)
        return false;
    // The group is one digit, so n is 0 to 9. "(0)" removes the token from both lists entirely.
    const std::int32_t n = platform::leadingInt(match.group(1));
    a = platform::replaceAll(a, match.text, "");
    b = platform::replaceAll(b, match.text, "");
    for (std::int32_t i = 1; i <= n; ++i) {
        // For example, "ab(3)" gives labels "ab(1)", "ab(2)" and "ab(3)", each with kind "ab".
        m_labelsBuilder.append(b + "(" + std::to_string(i) + ")");
        m_kindsBuilder.append(a);
    }
    return true;
}

bool FormulaParser::applyRange(std::string& a, std::string& b) const {
    const auto match = m_patterns->range.search(a);
    if (!match.found) {
        b = a;
        return false;
    }
    // Keeps the first number: "3~5x" becomes "3x" as both kind and label.
    b = platform::replaceAll(a, match.text, match.group(1));
    a = b;
    return true;
}

bool formulaPlans(PlanEngine& engine, const std::string& text, std::vector<FormulaPlan>& out) {
    out.clear();
    FormulaParser parser(engine.formulaPatterns(), engine.messages());
    std::vector<FormulaEntry> entries;
    parser.parse(text, entries);
    if (entries.empty())
        return false;
    // Later entries are parsed, and may report format messages, but yield no plans.
    for (const auto& section : entries.front().sections) {
        // Undoes the wrapping; trailing separators leave empty tokens that the loop skips.
        const auto kinds =
            platform::splitText(platform::replaceAll(section.kinds, "\r\n", " "), " ");
        const auto labels =
            platform::splitText(platform::replaceAll(section.labels, "\r\n", " "), " ");
        const std::int32_t periods = platform::leadingInt(section.name);
        for (std::size_t j = 0; j < kinds.size(); ++j) {
            if (kinds[j].empty())
                continue;
            // A label is paired by position and is empty when the label list is shorter.
            out.push_back({kinds[j], j < labels.size() ? labels[j] : std::string(), periods});
        }
    }
    return true;
}

bool buildPlansFromFormula(PlanEngine& engine, const std::string& text) {
    std::vector<FormulaPlan> plans;
    if (!formulaPlans(engine, text, plans))
        return false;
    for (const FormulaPlan& plan : plans) {
        // Stops at the first plan the book refuses.
        if (!engine.book().addPlan(plan.kind, plan.label, plan.periods))
            return false;
    }
    return true;
}

}  // namespace quorsa::plan
