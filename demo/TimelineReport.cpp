/*
 * Formats timeline events and flow outcomes, as text for people and as JSON for programs. Each
 * function builds and returns a string from its arguments alone, so printing or saving it is up to
 * the caller. The text forms share the small padding and number helpers, and the JSON form rounds
 * its times to milliseconds.
 */
#include "TimelineReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::demo {

namespace {

using platform::Value;

std::string padded(std::string text, size_t width) {
    // Text already as wide as the column comes back whole, so a long value pushes the rest of the
    // line along instead of being cut.
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string seconds(double value, const char* format) {
    char text[32];
    // `format` must take exactly one double; a result beyond 31 characters is cut.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Milliseconds are enough for a person and keep the JSON short.
double rounded(double value) { return std::round(value * 1000) / 1000; }

}  // namespace

std::string TimelineReport::line(const TimelineEvent& event) {
    const char* tag = event.kind == EventKind::Check ? "CHECK" : Timeline::kindName(event.kind);
    // 1.5 seconds becomes "+1.500s", padded to nine characters. From 1000 seconds on the time is
    // wider than its column and shifts that line.
    return "  " + padded(seconds(event.seconds, "+%.3fs"), 9) + " " + padded(tag, 9) + " " + event.text;
}

std::string TimelineReport::flowHeading(size_t index, size_t count, const std::string& name,
                                        const std::string& title) {
    // `index` is printed as given, so the caller counts from 1.
    return "\n== " + std::to_string(index) + "/" + std::to_string(count) + " " + name + ": " + title;
}

std::string TimelineReport::flowResult(const FlowOutcome& outcome) {
    std::string text = outcome.passed() ? "   passed" : "   FAILED";
    text += " in " + seconds(outcome.seconds, "%.3f s") + " (expected: " + outcome.expectation + ")";
    for (const auto& problem : outcome.problems) text += "\n   - " + problem;
    return text;
}

std::string TimelineReport::summary(const std::vector<FlowOutcome>& outcomes, double totalSeconds) {
    // Four is the length of the heading "flow", which keeps the column at least that wide when the
    // names are shorter.
    size_t width = 4;
    for (const auto& outcome : outcomes) width = std::max(width, outcome.name.size());
    std::string text = "\nSummary\n  " + padded("flow", width) + "  outcome  time     what\n";
    size_t passed = 0;
    for (const auto& outcome : outcomes) {
        if (outcome.passed()) ++passed;
        text += "  " + padded(outcome.name, width) + "  " + padded(outcome.passed() ? "passed" : "FAILED", 7) + "  " +
                padded(seconds(outcome.seconds, "%.3fs"), 7) + "  " + outcome.title + "\n";
    }
    text += "  " + std::to_string(passed) + " of " + std::to_string(outcomes.size()) + " flows passed in " +
            seconds(totalSeconds, "%.3f s");
    return text;
}

std::string TimelineReport::json(const std::vector<TimelineEvent>& events, const std::vector<FlowOutcome>& outcomes,
                                 double totalSeconds) {
    bool allPassed = true;
    Value::List flows;
    for (const auto& outcome : outcomes) {
        allPassed = allPassed && outcome.passed();
        Value::List problems(outcome.problems.begin(), outcome.problems.end());
        flows.push_back(Value::dict({{"name", outcome.name},
                                     {"title", outcome.title},
                                     {"expectation", outcome.expectation},
                                     {"outcome", outcome.passed() ? "passed" : "failed"},
                                     {"problems", Value(std::move(problems))},
                                     {"seconds", rounded(outcome.seconds)}}));
    }
    Value::List timeline;
    for (const auto& event : events) {
        // Starts from the event's own fields and then sets the fixed keys, so a field called "t",
        // "flow", "kind" or "text" is overwritten and those four keep their meaning in each entry.
        Value::Dict entry = event.fields;
        // 1.23456 is stored as 1.235.
        entry["t"] = rounded(event.seconds);
        entry["flow"] = event.flow;
        entry["kind"] = Timeline::kindName(event.kind);
        entry["text"] = event.text;
        timeline.emplace_back(std::move(entry));
    }
    // With no outcomes the loop leaves allPassed true, so the extra test makes a run without flows
    // count as not passed.
    return platform::Json::writePretty(Value::dict({{"passed", allPassed && !outcomes.empty()},
                                                    {"seconds", rounded(totalSeconds)},
                                                    {"flows", Value(std::move(flows))},
                                                    {"timeline", Value(std::move(timeline))}}));
}

}  // namespace tirel::demo
