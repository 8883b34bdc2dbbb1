#include "TypedNumber.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Where the run of characters from `from` on for which `accepts` holds ends.
template <typename Predicate>
std::size_t runOf(std::string_view text, std::size_t from, Predicate accepts) {
    std::size_t end = from;
    while (end < text.size() && accepts(text[end])) ++end;
    return end;
}

// text[from, to), which the callers keep within the text. (substr would check, and bring the
// C++ runtime's exception support into the plug-ins with its throw; that leaks at every unload.)
std::string_view slice(std::string_view text, std::size_t from, std::size_t to) {
    return std::string_view(text.data() + from, to - from);
}

// `number` (digits, perhaps a sign, a point and an exponent) as a double, correctly rounded.
// strtod reads the decimal point of the process's locale, which a host may have set to a comma, so
// the point is handed over in that form. (from_chars, which reads only a point, would bring the C++
// runtime's exception support in, as substr would.)
bool decimalValue(std::string_view number, double& value) {
    const char* point = std::localeconv()->decimal_point;
    const std::size_t pointSize = point && *point ? std::strlen(point) : 0;
    char text[128];
    std::size_t size = 0;
    for (const char c : number) {
        const bool isPoint = c == '.' && pointSize > 0;
        if (size + (isPoint ? pointSize : 1) >= sizeof text) return false;
        if (isPoint) {
            std::memcpy(text + size, point, pointSize);
            size += pointSize;
        } else {
            text[size++] = c;
        }
    }
    text[size] = '\0';
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end == text + size && errno != ERANGE && std::isfinite(value);
}

}  // namespace

bool TypedNumber::isDecibels() const { return sameLetters(unit, "db"); }

TypedNumber readTypedNumber(std::string_view text) {
    text = trimmed(text);
    const bool plus = !text.empty() && text.front() == '+';
    const std::size_t at = !text.empty() && (plus || text.front() == '-') ? 1 : 0;

    // Digits with perhaps a point; an exponent only where digits follow it, so that the "e" of a
    // unit is never taken for one.
    std::size_t numberEnd = runOf(text, at, isDigit);
    if (numberEnd < text.size() && text[numberEnd] == '.') numberEnd = runOf(text, numberEnd + 1, isDigit);
    if (numberEnd > at && numberEnd < text.size() && (text[numberEnd] == 'e' || text[numberEnd] == 'E')) {
        std::size_t exponent = numberEnd + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const std::size_t digitsEnd = runOf(text, exponent, isDigit);
        if (digitsEnd > exponent) numberEnd = digitsEnd;
    }

    TypedNumber typed;
    if (numberEnd == at) {
        // No digits: a word that names no finite number ("infdB" is one word, and none of them).
        numberEnd = runOf(text, at, isLetter);
        const std::string_view word = slice(text, at, numberEnd);
        if (!sameLetters(word, "inf") && !sameLetters(word, "infinity") && !sameLetters(word, "nan")) return {};
        typed.reading = TypedNumber::Reading::notFinite;
    } else {
        // A bare "." is no number at all, which strtod knows.
        const std::size_t first = plus ? 1 : 0;
        if (!decimalValue(slice(text, first, numberEnd), typed.value)) return {};
        typed.reading = TypedNumber::Reading::number;
    }
    const std::size_t unitStart = runOf(text, numberEnd, isSpace);
    if (runOf(text, unitStart, [](char c) { return isLetter(c) || c == '%'; }) != text.size()) return {};
    typed.unit = slice(text, unitStart, text.size());
    return typed;
}
