// Hiding secrets in the texts a tool shows.
#include "HiddenSecrets.h"

#include <QBitArray>
#include <QSet>

namespace {

// What to look for: every run of the run's length of each secret, or a short secret whole. Each run of a
// longer stretch is among them, so marking every place of every piece covers the stretch.
QSet<QString> piecesOf(const QStringList &secrets)
{
    QSet<QString> pieces;
    for (const QString &secret : secrets) {
        if (secret.size() <= kSecretRunLength) {
            if (!secret.isEmpty())
                pieces.insert(secret.toCaseFolded());
            continue;
        }
        for (qsizetype at = 0; at + kSecretRunLength <= secret.size(); ++at)
            pieces.insert(secret.mid(at, kSecretRunLength).toCaseFolded());
    }
    return pieces;
}

} // namespace

QString hideSecrets(const QString &text, const QStringList &secrets, const QString &mark)
{
    const QSet<QString> pieces = piecesOf(secrets);
    if (pieces.isEmpty() || text.isEmpty())
        return text;
    // A mark already in the text stays as it is, so that a text hidden twice reads as one hidden once.
    QBitArray marked(text.size());
    if (!mark.isEmpty()) {
        for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + mark.size()))
            marked.fill(true, at, at + mark.size());
    }
    QBitArray hidden(text.size());
    bool any = false;
    for (const QString &piece : pieces) {
        for (qsizetype at = text.indexOf(piece, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(piece, at + 1, Qt::CaseInsensitive)) {
            for (qsizetype i = at; i < at + piece.size() && i < text.size(); ++i) {
                if (!marked.testBit(i)) {
                    hidden.setBit(i);
                    any = true;
                }
            }
        }
    }
    if (!any)
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!hidden.testBit(i))
            shown += text.at(i);
        else if (i == 0 || !hidden.testBit(i - 1))
            shown += mark;
    }
    return shown;
}
