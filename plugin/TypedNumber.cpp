#include "TypedNumber.h"

#include <charconv>
#include <cmath>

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
        const std::string_view word = text.substr(at, numberEnd - at);
        if (!sameLetters(word, "inf") && !sameLetters(word, "infinity") && !sameLetters(word, "nan")) return {};
        typed.reading = TypedNumber::Reading::notFinite;
    } else {
        // from_chars takes no '+', and reads a bare "." as no number at all.
        const char* first = text.data() + (plus ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + numberEnd, typed.value);
        if (error != std::errc() || end != text.data() + numberEnd || !std::isfinite(typed.value)) return {};
        typed.reading = TypedNumber::Reading::number;
    }
    const std::size_t unitStart = runOf(text, numberEnd, isSpace);
    if (runOf(text, unitStart, [](char c) { return isLetter(c) || c == '%'; }) != text.size()) return {};
    typed.unit = text.substr(unitStart);
    return typed;
}
