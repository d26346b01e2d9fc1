// The quick reader of the journal's plain JSON lines.
#include "JsonLine.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Deeper than the journal nests (object, list, object, list) by far; deeper lines go to QJsonDocument.
constexpr int kMaxDepth = 16;
// Members compared by name for repeats; an object with more goes to QJsonDocument.
constexpr qint32 kMaxMembers = 64;
// Digits of a number read here: up to 18 a whole number is exact in an int64 as QJsonDocument keeps it,
// and a fraction of so few digits converts the same in any correctly rounding reader.
constexpr int kMaxDigits = 18;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool JsonLine::parse(QByteArrayView line)
{
    // Nodes keep offsets as qint32, so a line too long for them is refused and left to the Qt
    // reader.
    if (line.size() >= std::numeric_limits<qint32>::max())
        return false;
    bytes_ = line;
    at_ = 0;
    // Cleared on each call, so one JsonLine serves line after line; every JsonLineValue reads
    // through this object's nodes_, so after the next parse it reads the new line's nodes.
    nodes_.clear();
    skipSpace();
    // Only a top-level object is read here; anything else, or text after the object, is refused.
    if (at_ >= bytes_.size() || bytes_[at_] != '{' || !value(0))
        return false;
    skipSpace();
    return at_ == bytes_.size();
}

void JsonLine::skipSpace()
{
    while (at_ < bytes_.size()) {
        const char c = bytes_[at_];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return;
        ++at_;
    }
}

bool JsonLine::value(int depth)
{
    if (at_ >= bytes_.size())
        return false;
    switch (bytes_[at_]) {
    case '{':
        return container(depth, true);
    case '[':
        return container(depth, false);
    case '"':
        return text(false);
    case 't':
        return literal("true", Node::True);
    case 'f':
        return literal("false", Node::False);
    case 'n':
        return literal("null", Node::Null);
    default:
        // Any other first byte is tried as a number, which fails for a stray character.
        return number();
    }
}

bool JsonLine::literal(QByteArrayView word, Node::Type type)
{
    // The size check comes first, so the comparison never reads past the line; "nul" at the end is
    // refused.
    if (bytes_.size() - at_ < word.size() || bytes_.sliced(at_, word.size()) != word)
        return false;
    at_ += word.size();
    Node node;
    node.type = type;
    // Each node records the index just past itself; a container's next is instead set past all its
    // children, which lets value() and elements() step over whole members.
    node.next = qint32(nodes_.size() + 1);
    nodes_.push_back(node);
    return true;
}

// Printable ASCII and the short escapes only: \u, other bytes and control characters are left to
// QJsonDocument, whose rules for them (surrogates, bad UTF-8) are its own.
bool JsonLine::text(bool name)
{
    Node node;
    node.type = Node::String;
    // begin and length cover the bytes between the quotes, without the quotes themselves.
    node.begin = qint32(++at_);
    while (at_ < bytes_.size()) {
        const char c = bytes_[at_];
        if (c == '"') {
            node.length = qint32(at_ - node.begin);
            node.next = qint32(nodes_.size() + 1);
            ++at_;
            nodes_.push_back(node);
            return true;
        }
        // Control characters and non-ASCII bytes refuse the line, which goes to QJsonDocument.
        if (uchar(c) < 0x20 || uchar(c) >= 0x80)
            return false;
        if (c == '\\') {
            // Names may not hold escapes, so comparing a name by its raw bytes is exact; strchr
            // also matches the terminating zero, hence the explicit '\0' test.
            if (name || at_ + 1 >= bytes_.size() || !std::strchr("\"\\/bfnrt", bytes_[at_ + 1]) ||
                bytes_[at_ + 1] == '\0')
                return false;
            // Marks the string for decoding in textOf and keeps it out of rawText.
            node.escaped = true;
            ++at_;
        }
        ++at_;
    }
    // An unterminated string refuses the line.
    return false;
}

// -?(0|[1-9][0-9]*)(.[0-9]+)? with few digits; exponents and anything else go to QJsonDocument.
bool JsonLine::number()
{
    const qsizetype start = at_;
    if (at_ < bytes_.size() && bytes_[at_] == '-')
        ++at_;
    const qsizetype wholeStart = at_;
    while (at_ < bytes_.size() && isDigit(bytes_[at_]))
        ++at_;
    const qsizetype wholeDigits = at_ - wholeStart;
    // A lone "-" and a leading zero such as "01" are refused, as JSON requires.
    if (wholeDigits == 0 || (wholeDigits > 1 && bytes_[wholeStart] == '0'))
        return false;
    qsizetype fractionDigits = 0;
    if (at_ < bytes_.size() && bytes_[at_] == '.') {
        ++at_;
        const qsizetype fractionStart = at_;
        while (at_ < bytes_.size() && isDigit(bytes_[at_]))
            ++at_;
        fractionDigits = at_ - fractionStart;
        // "1." with no fraction digits is refused.
        if (fractionDigits == 0)
            return false;
    }
    // With 18 digits or fewer, the whole-number parse below cannot overflow a qint64; longer
    // numbers and exponents refuse the line.
    if (wholeDigits + fractionDigits > kMaxDigits ||
        (at_ < bytes_.size() && (bytes_[at_] == 'e' || bytes_[at_] == 'E')))
        return false;
    Node node;
    node.type = Node::Number;
    node.next = qint32(nodes_.size() + 1);
    const char *first = bytes_.data() + start;
    const char *last = bytes_.data() + at_;
    if (fractionDigits == 0) {
        // QJsonDocument keeps a whole number as an integer and gives it as a double when asked.
        qint64 whole = 0;
        // A whole number is parsed as an integer and then converted, matching how QJsonDocument
        // keeps integers.
        if (std::from_chars(first, last, whole).ptr != last)
            return false;
        node.number = double(whole);
    } else if (std::from_chars(first, last, node.number).ptr != last) {
        return false;
    }
    nodes_.push_back(node);
    return true;
}

bool JsonLine::container(int depth, bool object)
{
    // Refused before the node is pushed; the caller then falls back to the Qt reader.
    if (depth >= kMaxDepth)
        return false;
    // The container's index is taken before its children are pushed, so they follow it in nodes_
    // in order.
    const qint32 self = qint32(nodes_.size());
    Node node;
    node.type = object ? Node::Object : Node::Array;
    nodes_.push_back(node);
    ++at_;
    skipSpace();
    const char close = object ? '}' : ']';
    qint32 count = 0;
    if (at_ < bytes_.size() && bytes_[at_] == close) {
        ++at_;
    } else {
        while (true) {
            if (object) {
                // Each member is a name node followed by its value node; a name must be a string.
                if (at_ >= bytes_.size() || bytes_[at_] != '"' || !text(true))
                    return false;
                skipSpace();
                if (at_ >= bytes_.size() || bytes_[at_] != ':')
                    return false;
                ++at_;
                skipSpace();
            }
            // Objects are limited to kMaxMembers because uniqueNames keeps names in a fixed array
            // of that size; arrays have no limit.
            if (!value(depth + 1) || (++count > kMaxMembers && object))
                return false;
            skipSpace();
            if (at_ >= bytes_.size())
                return false;
            const char c = bytes_[at_++];
            if (c == close)
                break;
            // After a comma the loop expects another value, so a trailing comma such as "[1,]"
            // fails there.
            if (c != ',')
                return false;
            skipSpace();
        }
    }
    nodes_[self].count = count;
    // Set only once the children are read, so next points just past the whole subtree.
    nodes_[self].next = qint32(nodes_.size());
    return !object || uniqueNames(self);
}

// QJsonDocument keeps one of a repeated name's values; such a line is left to it.
bool JsonLine::uniqueNames(qint32 object) const
{
    QByteArrayView seen[kMaxMembers];
    qint32 at = object + 1;
    // Compares each name with all earlier ones, at most 64 by 64, and steps from a name to the
    // next through its value node's next.
    for (qint32 i = 0; i < nodes_[object].count; ++i) {
        const Node &name = nodes_[at];
        seen[i] = bytes_.sliced(name.begin, name.length);
        for (qint32 j = 0; j < i; ++j) {
            if (seen[j] == seen[i])
                return false;
        }
        at = nodes_[at + 1].next;
    }
    return true;
}

QString JsonLine::textOf(const Node &node) const
{
    const QByteArrayView raw = bytes_.sliced(node.begin, node.length);
    // Without escapes the bytes are all ASCII, so Latin-1 gives the text directly.
    if (!node.escaped)
        return QString::fromLatin1(raw);
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            // text() made sure a character follows every backslash, so this index stays in range.
            switch (raw[++i]) {
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default: // " \ /
                // The escaped character is kept as is; only these three reach the default case.
                c = raw[i];
            }
        }
        text.append(QLatin1Char(c));
    }
    return text;
}

bool JsonLineValue::isNull() const
{
    // A negative index_ stands for a missing value: each test answers false for it and each reader
    // gives empty or zero.
    return index_ >= 0 && line_->nodes_[index_].type == JsonLine::Node::Null;
}

bool JsonLineValue::isBool() const
{
    return index_ >= 0 && (line_->nodes_[index_].type == JsonLine::Node::True ||
                           line_->nodes_[index_].type == JsonLine::Node::False);
}

bool JsonLineValue::isDouble() const
{
    return index_ >= 0 && line_->nodes_[index_].type == JsonLine::Node::Number;
}

bool JsonLineValue::isString() const
{
    return index_ >= 0 && line_->nodes_[index_].type == JsonLine::Node::String;
}

bool JsonLineValue::isArray() const
{
    return index_ >= 0 && line_->nodes_[index_].type == JsonLine::Node::Array;
}

bool JsonLineValue::isObject() const
{
    return index_ >= 0 && line_->nodes_[index_].type == JsonLine::Node::Object;
}

bool JsonLineValue::toBool() const
{
    // Only a JSON true is true; false, null and every other type read as false.
    return index_ >= 0 && line_->nodes_[index_].type == JsonLine::Node::True;
}

double JsonLineValue::toDouble() const
{
    // Non-numbers read as 0.
    return isDouble() ? line_->nodes_[index_].number : 0;
}

QString JsonLineValue::toString() const
{
    return isString() ? line_->textOf(line_->nodes_[index_]) : QString();
}

bool JsonLineValue::rawText(QByteArrayView &bytes) const
{
    // Only unescaped strings give their bytes, the ones between the quotes, uncopied; escaped
    // strings must be decoded through toString.
    if (!isString() || line_->nodes_[index_].escaped)
        return false;
    const JsonLine::Node &node = line_->nodes_[index_];
    bytes = line_->bytes_.sliced(node.begin, node.length);
    return true;
}

JsonLineValue JsonLineValue::value(QLatin1String name) const
{
    if (!isObject())
        return {};
    const std::vector<JsonLine::Node> &nodes = line_->nodes_;
    qint32 at = index_ + 1;
    // The first matching name wins, and names are unique because uniqueNames refused any repeat;
    // the step from a name goes through its value's next.
    for (qint32 i = 0; i < nodes[index_].count; ++i) {
        const JsonLine::Node &key = nodes[at];
        if (key.length == name.size() &&
            std::memcmp(line_->bytes_.data() + key.begin, name.data(), name.size()) == 0)
            return JsonLineValue(line_, at + 1);
        at = nodes[at + 1].next;
    }
    // A name the object does not hold gives an empty value, which reads as missing.
    return {};
}

QList<JsonLineValue> JsonLineValue::elements() const
{
    QList<JsonLineValue> list;
    if (!isArray())
        return list;
    const std::vector<JsonLine::Node> &nodes = line_->nodes_;
    list.reserve(nodes[index_].count);
    qint32 at = index_ + 1;
    for (qint32 i = 0; i < nodes[index_].count; ++i) {
        list.append(JsonLineValue(line_, at));
        // Each element's next skips its whole subtree, so nested containers are stepped over in
        // one move.
        at = nodes[at].next;
    }
    return list;
}
