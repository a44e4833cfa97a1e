#include "core/loudness/targets.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace loudwise::loudness {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal order of magnitude of a non-zero mantissa ("123.4" -> 2, "0.05" -> -2), for telling
// an overflow from an underflow when the conversion reports neither value.
long long mantissa_order(std::string_view int_digits, std::string_view frac_digits) {
    const auto first = int_digits.find_first_not_of('0');
    if (first != std::string_view::npos) return static_cast<long long>(int_digits.size() - first) - 1;
    return -static_cast<long long>(frac_digits.find_first_not_of('0')) - 1;
}

void append_int(std::string& out, long long value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

std::optional<double> parse_target_number(QStringView text) {
    const QStringView trimmed = text.trimmed();
    std::string s;
    s.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar c : trimmed) {
        if (c.unicode() >= 0x80) return std::nullopt;  // only ASCII digits, signs, point and 'e'
        s += static_cast<char>(c.unicode());
    }

    std::size_t i = 0;
    const std::size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    const std::size_t mantissa_begin = i;
    while (i < n && is_digit(s[i])) ++i;
    const std::string_view int_digits(s.data() + mantissa_begin, i - mantissa_begin);
    std::string_view frac_digits;
    if (i < n && s[i] == '.') {
        const std::size_t frac_begin = ++i;
        while (i < n && is_digit(s[i])) ++i;
        frac_digits = std::string_view(s.data() + frac_begin, i - frac_begin);
    }
    if (int_digits.empty() && frac_digits.empty()) return std::nullopt;

    long long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) exponent_negative = s[i++] == '-';
        const std::size_t digits_begin = i;
        constexpr long long saturation = 1'000'000'000'000LL;  // far beyond any double's range
        for (; i < n && is_digit(s[i]); ++i)
            if (exponent < saturation) exponent = exponent * 10 + (s[i] - '0');
        if (i == digits_begin) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != n) return std::nullopt;

    // from_chars takes no '+'; the sign is applied afterwards, which is exact.
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(s.data() + mantissa_begin, s.data() + n, magnitude);
    if (error == std::errc::result_out_of_range) {
        // The nearest double is zero or beyond the largest one; from_chars leaves the value alone.
        magnitude = mantissa_order(int_digits, frac_digits) + exponent < 0 ? 0.0
                                                                           : std::numeric_limits<double>::infinity();
    } else if (error != std::errc() || end != s.data() + n) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

QString number_value_text(double value) {
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0.0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: "[-]d[.ddd]e(+|-)XX".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e))
        if (c != '.') digits += c;
    std::string_view exponent_text = sci.substr(e + 1);
    const bool exponent_negative = exponent_text.front() == '-';
    exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (exponent_negative) exponent = -exponent;

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out += digits.front();
        if (digits.size() > 1) out += '.' + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) out += '0';
        append_int(out, magnitude);
    } else if (exponent >= 0) {
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, whole) + '.' + digits.substr(whole);
        }
    } else {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

std::optional<TargetValue> TargetValue::from_text(const QString& text) {
    const auto number = parse_target_number(text);
    if (!number) return std::nullopt;
    return TargetValue{*number, text};
}

TargetValue TargetValue::from_number(double value) { return {value, number_value_text(value)}; }

std::optional<TargetValue> typed_target(QStringView text, const TargetLimits& limits) {
    const auto number = parse_target_number(text);
    if (!number || *number < limits.minimum || *number > limits.maximum) return std::nullopt;
    return TargetValue::from_number(*number);
}

TargetResolution resolve_target(const QString& selected_name, const QString& custom_name, const QString& field_text,
                                const PresetTable& table, const TargetLimits& limits) {
    using Kind = TargetResolution::Kind;
    // A preset's value is taken as it stands. Only a name the table lacks (empty) or the custom marker
    // of a catalogue without its custom name reads as no number: that text goes on unchanged, as 0.
    if (selected_name != custom_name) {
        const QString value = preset_value(table, selected_name);
        return {Kind::Value, TargetValue::from_text(value).value_or(TargetValue{0.0, value})};
    }
    // Only a truly empty field defaults; blanks are a (refused) text.
    if (field_text.isEmpty()) return {Kind::Defaulted, limits.default_target};
    const auto typed = typed_target(field_text, limits);
    if (!typed) return {Kind::Refused, {}};
    return {Kind::Value, *typed};
}

}  // namespace loudwise::loudness
