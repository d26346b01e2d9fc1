// A quick reader for the one-line JSON objects of the order journal. It takes only the plain JSON the
// buyers write (ASCII text, short numbers without exponents, no repeated names, little nesting) and says
// so when a line is anything else, so that the caller reads that line with QJsonDocument instead: what
// it accepts it reads to the same values as QJsonDocument.
#pragma once

#include <QByteArrayView>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

class JsonLine;

// One value of a line read by JsonLine, with the part of QJsonValue's interface the journal reads.
class JsonLineValue
{
public:
    JsonLineValue() = default; // undefined: a member the object does not have
    JsonLineValue(const JsonLine *line, qint32 index) : line_(line), index_(index) {}

    bool isUndefined() const { return index_ < 0; }
    bool isNull() const;
    bool isBool() const;
    bool isDouble() const;
    bool isString() const;
    bool isArray() const;
    bool isObject() const;
    bool toBool() const;      // false for anything but true
    double toDouble() const;  // 0 for anything but a number
    QString toString() const; // empty for anything but text
    // The bytes between the quotes of a text without escapes; false for anything else.
    bool rawText(QByteArrayView &bytes) const;
    // The member of that name of an object; undefined for anything else.
    JsonLineValue value(QLatin1String name) const;
    // The elements of an array; none for anything else.
    QList<JsonLineValue> elements() const;

private:
    const JsonLine *line_ = nullptr;
    qint32 index_ = -1;
};

class JsonLine
{
public:
    // False when the line is not a plain JSON object (see above); the line must outlive the values read.
    bool parse(QByteArrayView line);
    JsonLineValue root() const { return JsonLineValue(this, 0); }

private:
    friend class JsonLineValue;
    struct Node
    {
        enum Type : quint8 { Null, False, True, Number, String, Array, Object };
        Type type = Null;
        bool escaped = false; // String: holds backslash escapes
        qint32 next = 0;      // the index after this value and everything in it
        qint32 count = 0;     // Array: elements; Object: members (a name node before each value)
        qint32 begin = 0;     // String: its bytes between the quotes
        qint32 length = 0;
        double number = 0;
    };

    bool value(int depth);
    bool text(bool name);
    bool number();
    bool literal(QByteArrayView word, Node::Type type);
    bool container(int depth, bool object);
    bool uniqueNames(qint32 object) const;
    void skipSpace();
    QString textOf(const Node &node) const;

    QByteArrayView bytes_;
    qsizetype at_ = 0;
    std::vector<Node> nodes_; // kept from line to line
};
