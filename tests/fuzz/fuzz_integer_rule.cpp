// The integer rule against a model of its own, written from the rule's statement and not from the
// reader: both must agree on every text, and the throwing form must say the same.
#include "FuzzSupport.h"
#include "platform/IntegerRule.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

bool allOf(std::string_view digits, bool hex)
{
    if (digits.empty())
        return false;
    for (const char c : digits) {
        const bool decimal = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(hex && letter))
            return false;
    }
    return true;
}

// Digits without their leading zeros, so that only the length says whether they can fit.
std::string_view significant(std::string_view digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
}

std::optional<qint32> model(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);

    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = text.substr(prefix.size());
        if (!allOf(digits, true) || significant(digits).size() > 8)
            return std::nullopt;
        const std::string_view value = significant(digits);
        quint32 bits = 0;
        std::from_chars(value.data(), value.data() + value.size(), bits, 16);
        return qint32(bits); // two's complement: 80000000 and above read as negative
    }

    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-')
        text.remove_prefix(1);
    if (!allOf(text, false) || significant(text).size() > 10)
        return std::nullopt;
    const std::string_view digits = significant(text);
    qint64 magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return qint32(value);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = inputBytes(data, size);
    const std::optional<qint32> expected =
        model(std::string_view(text.constData(), std::size_t(text.size())));
    if (parseInteger(text) != expected)
        std::abort(); // the reader and the rule's model disagree
    std::optional<qint32> thrown;
    refusalIsFine([&] { thrown = strToInt(text); });
    if (thrown != expected)
        std::abort();
    return 0;
}
