/*
 * Turns a `--set NAME=VALUE` argument into a ParameterRequest, finds the parameter it names among
 * the module's names, and supplies the one-dimensional search that tunes a value until a measure
 * meets a target. A name made only of digits is an index; otherwise it is matched
 * case-insensitively, then by the frequency it mentions, and failing both the error lists near or
 * known names. findBracket first finds an interval over which the measure crosses the target,
 * widening past the ordinary range when asked. bisectToTarget then narrows that interval to a
 * single value.
 */
#include "ParameterRequest.h"

#include "host/commands/CommandLine.h"
#include "plugin/TypedNumber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

std::string trimmed(std::string_view text) {
    // isspace takes a value that must be representable as unsigned char, so each char is converted
    // to unsigned char before the test.
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

ParameterRequest parseParameterRequest(std::string_view text) {
    ParameterRequest request;
    request.text = std::string(text);
    // The last '=' splits, so a name may itself contain '=': "a=b=0.5" gives the name "a=b" and
    // the value "0.5".
    const auto equals = text.rfind('=');
    if (equals == std::string_view::npos)
        throw UsageError("--set " + request.text + ": expected NAME=VALUE, e.g. '80 Hz=+6dB' or 0=0.5");
    request.name = trimmed(text.substr(0, equals));
    if (request.name.empty()) throw UsageError("--set " + request.text + ": the parameter name is empty");
    // An all-digit name is an index ("0=0.5" gives index 0). At most nine digits always fit in an
    // int, so stoi cannot overflow, and the result is never negative.
    if (std::all_of(request.name.begin(), request.name.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
        if (request.name.size() > 9) throw UsageError("--set " + request.text + ": no such parameter index");
        request.index = std::stoi(request.name);
    }

    const std::string value = trimmed(text.substr(equals + 1));
    // A number, then perhaps a unit: "+6dB", "-3 dB", "50%", "100 Hz", "20 ms".
    const TypedNumber typed = readTypedNumber(value);
    // Any decibel reading is stored under the single unit "dB", whatever spelling was typed.
    request.isGain = typed.isDecibels();
    request.unit = request.isGain ? "dB" : std::string(typed.unit);
    if (typed.reading == TypedNumber::Reading::notFinite)
        throw UsageError("--set " + request.text + ": " + value + " cannot be met; give a finite " +
                         (request.isGain ? "gain, such as -40dB" : "value"));
    if (typed.reading == TypedNumber::Reading::malformed)
        throw UsageError("--set " + request.text +
                         ": the value is neither a normalised number (0.8), a gain (+6dB, -3 dB), a percentage "
                         "(50%) nor a number with the unit of the parameter's display (100 Hz, 20 ms)");
    // The module takes a 32-bit float; beyond its range the conversion is undefined, and in
    // practice an infinity that turns every output sample into NaN.
    if (!request.isGain && std::abs(typed.value) > std::numeric_limits<float>::max())
        throw UsageError("--set " + request.text + ": the value is beyond the range of the module's 32-bit parameters");
    request.value = typed.value;
    return request;
}

std::optional<double> frequencyTyped(std::string_view text) {
    // The whole text must be an unsigned decimal followed by k, khz or hz in any case, so "1.5k"
    // gives 1500 and "80 Hz" gives 80. A sign or an exponent fails the match.
    static const std::regex frequency(R"(\s*([0-9]+(\.[0-9]+)?)\s*(k|khz|hz)\s*)", std::regex::icase);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, frequency)) return std::nullopt;
    const double value = std::stod(match[1].str());
    return lowered(match[3].str()) == "hz" ? value : value * 1000.0;
}

bool showsUnit(std::string_view display, std::string_view unit) {
    // '%' may appear anywhere in the display; any other unit must equal a whole run of letters,
    // ignoring case. "20ms" contains the word "ms", but "kHz" is the single word "khz" and does
    // not match "hz".
    if (unit == "%") return display.find('%') != std::string_view::npos;
    static const std::regex word(R"([A-Za-z]+)");
    const std::string text(display), wanted = lowered(std::string(unit));
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
        if (lowered(it->str()) == wanted) return true;
    return false;
}

int findParameterIndex(const ParameterRequest& request, const std::vector<std::string>& names) {
    const int count = static_cast<int>(names.size());
    // Only the upper bound is checked, because a parsed index is never negative.
    if (request.index) {
        if (*request.index >= count)
            throw UsageError("--set " + request.text + ": parameter index " + request.name +
                             " is out of range; the module has " + std::to_string(count) + " parameters");
        return *request.index;
    }
    const std::string wanted = lowered(request.name);
    std::vector<int> matches;
    for (int i = 0; i < count; ++i)
        if (lowered(trimmed(names[static_cast<std::size_t>(i)])) == wanted) matches.push_back(i);
    // The frequency match is tried only when no name matched exactly. A name without a frequency
    // yields an empty optional, which never equals an engaged one.
    if (matches.empty())
        if (const auto typed = frequencyTyped(request.name))
            for (int i = 0; i < count; ++i)
                if (frequencyInName(names[static_cast<std::size_t>(i)]) == typed) matches.push_back(i);
    if (matches.size() == 1) return matches.front();
    if (matches.size() > 1) {
        std::string indices;
        for (int i : matches) indices += (indices.empty() ? "" : ", ") + std::to_string(i);
        throw UsageError("--set " + request.text + ": several parameters are called \"" + request.name +
                         "\" (indices " + indices + "); give the index instead");
    }
    // A slip of a letter or two is answered with the names it was nearest.
    std::vector<std::pair<std::size_t, int>> near;
    for (int i = 0; i < count; ++i) {
        const std::string name = lowered(trimmed(names[static_cast<std::size_t>(i)]));
        const std::size_t distance = editDistance(wanted, name);
        // The allowance grows with the name: a 12-letter name accepts up to 4 edits, and a short
        // one accepts 2.
        if (distance <= std::max<std::size_t>(2, name.size() / 3)) near.emplace_back(distance, i);
    }
    // Pairs sort by distance and then by index, so the three closest names are offered in the
    // module's order when distances tie.
    std::sort(near.begin(), near.end());
    if (!near.empty()) {
        std::string nearest;
        for (std::size_t k = 0; k < std::min<std::size_t>(near.size(), 3); ++k)
            nearest += (k ? ", \"" : "\"") + trimmed(names[static_cast<std::size_t>(near[k].second)]) + "\"";
        throw UsageError("--set " + request.text + ": the module has no parameter called \"" + request.name +
                         "\"; did you mean " + nearest + "?");
    }
    std::string known;
    constexpr int kNamesShown = 12;
    for (int i = 0; i < std::min(count, kNamesShown); ++i)
        known += (i ? ", \"" : "\"") + trimmed(names[static_cast<std::size_t>(i)]) + "\"";
    if (count > kNamesShown) known += ", ... (" + std::to_string(count) + " in all; see `sixband info`)";
    throw UsageError("--set " + request.text + ": the module has no parameter called \"" + request.name +
                     "\"" + (count ? "; it has " + known : std::string("; it has no parameters")));
}

std::optional<double> frequencyInName(std::string_view name) {
    // Searches anywhere in the name for the first number followed by an optional k and then hz, so
    // "Band 1.5 kHz" gives 1500.
    static const std::regex frequency(R"(([0-9]+(\.[0-9]+)?)\s*([kK]?)[hH][zZ])");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(name.begin(), name.end(), match, frequency)) return std::nullopt;
    const double value = std::stod(match[1].str());
    return match[3].length() ? value * 1000.0 : value;
}

std::optional<double> numberInText(std::string_view text) {
    const std::string t = trimmed(text);
    std::string_view view = t;
    // from_chars rejects a leading '+', so it is removed first. Text after the number is ignored,
    // so "-3 dB" reads as -3, and an "inf" it parses is refused by the finiteness test.
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

// Where neither end of [a, b] reaches the target, the point in between that comes closest: the
// lowest for a target below both ends, the highest for one above. Golden-section search, which
// assumes a single dip or peak in between, as a band's cut has around its null.
float closestApproach(const Measure& measure, double target, float a, float b, bool targetBelow) {
    // The distance stays positive while the target is not reached, and the search minimises it. A
    // zero or negative value means a point has reached the target.
    const auto distance = [&](float v) {
        const double m = measure(v);
        return targetBelow ? m - target : target - m;
    };
    constexpr float kInverseGolden = 0.618034f;
    float x1 = b - kInverseGolden * (b - a);
    float x2 = a + kInverseGolden * (b - a);
    double d1 = distance(x1);
    double d2 = distance(x2);
    // Each round keeps 0.618 of the interval, so 40 rounds shrink it to about 4e-9 of its width.
    // The loop stops early once either point reaches the target.
    for (int i = 0; i < 40 && d1 > 0.0 && d2 > 0.0; ++i) {
        // The better point lies in [a, x2]: the old x1 becomes the new x2, so only one new point
        // is measured per round.
        if (d1 < d2) {
            b = x2;
            x2 = x1;
            d2 = d1;
            x1 = b - kInverseGolden * (b - a);
            d1 = distance(x1);
        } else {
            a = x1;
            x1 = x2;
            d1 = d2;
            x2 = a + kInverseGolden * (b - a);
            d2 = distance(x2);
        }
    }
    return d1 < d2 ? x1 : x2;
}

// A sub-interval of [a, b] over which the measure crosses the target, the one next to `near` when
// the crossing lies inside a dip or peak.
std::optional<std::pair<float, float>> crossingIn(const Measure& measure, double target, float a, float b, float near) {
    // If both ends are on the same side of the target, the only chance of a crossing is a dip or
    // peak between them. When both ends lie above the target, `!aBelow` asks closestApproach for
    // the lowest point.
    const bool aBelow = measure(a) < target;
    if (aBelow != (measure(b) < target)) return std::pair{a, b};
    const float x = closestApproach(measure, target, a, b, !aBelow);
    if ((measure(x) < target) == aBelow) return std::nullopt;
    // Either half now spans a crossing; the one touching `near` is kept.
    return near == a ? std::pair{a, x} : std::pair{x, b};
}

}  // namespace

std::optional<std::pair<float, float>> findBracket(const Measure& measure, double target, float lo,
                                                   float hi, bool widen, float limit) {
    if (const auto inside = crossingIn(measure, target, lo, hi, lo)) return inside;
    if (!widen) return std::nullopt;
    // Steps double outwards from both ends, nearest first, so the value found is the one closest
    // to the ordinary range.
    const float originalHi = hi;
    // Steps of 1/16, 1/8, 1/4 and so on are tried. After k steps, hi has grown by (2^k - 1)/16.
    // The slice above is tried before the one below, so at equal reach the higher value wins.
    for (float step = 1.0f / 16.0f; hi - originalHi < limit; step *= 2.0f) {
        if (const auto above = crossingIn(measure, target, hi, hi + step, hi)) return above;
        if (const auto below = crossingIn(measure, target, lo - step, lo, lo)) return below;
        hi += step;
        lo -= step;
    }
    return std::nullopt;
}

float bisectToTarget(const Measure& measure, double target, std::pair<float, float> bracket, double tolerance) {
    auto [lo, hi] = bracket;
    double errorLo = measure(lo) - target;
    double errorHi = measure(hi) - target;
    while (true) {
        // The loop ends once no float lies strictly between lo and hi, so it terminates even if
        // the tolerance is never met.
        const float mid = lo + (hi - lo) / 2.0f;
        if (mid <= lo || mid >= hi) break;
        const double errorMid = measure(mid) - target;
        if (std::abs(errorMid) <= tolerance) return mid;
        // The crossing lies where the sign changes. A midpoint sharing lo's sign replaces lo,
        // which relies on the bracket's ends having opposite signs.
        if ((errorMid < 0.0) == (errorLo < 0.0)) {
            lo = mid;
            errorLo = errorMid;
        } else {
            hi = mid;
            errorHi = errorMid;
        }
    }
    // When the tolerance was not met, the end with the smaller error is returned.
    return std::abs(errorLo) <= std::abs(errorHi) ? lo : hi;
}
