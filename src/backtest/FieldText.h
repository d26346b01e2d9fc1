// Numbers and words of a CSV field, read strictly: no sign where none belongs, nothing left over.
#pragma once

#include <QtGlobal>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace fieldtext {

inline std::string_view trimmed(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// from_chars takes a leading minus but no plus, and n < 0 then refuses the minus; an overflow sets
// an error. For example, " 42 " gives 42, while "4.2" and "-1" give nothing.
inline std::optional<qint64> whole(std::string_view v)
{
    v = trimmed(v);
    qint64 n = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || error != std::errc() || end != v.data() + v.size() || n < 0)
        return std::nullopt;
    return n;
}

// from_chars reads a dot as the decimal point whatever the locale, so a decimal comma is refused.
// The inf and nan it accepts are refused by isfinite.
inline std::optional<double> number(std::string_view v)
{
    v = trimmed(v);
    double d = 0;
    const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (v.empty() || error != std::errc() || end != v.data() + v.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

} // namespace fieldtext
