// Hiding secrets in the texts a tool shows: whole, in another letter case, or any long enough part.
#pragma once

#include <QString>
#include <QStringList>

// A run this long of a secret's characters is hidden wherever it stands: a service that echoes half a
// secret back, or a line cut in the middle of one, still gives away too much of it.
constexpr qsizetype kSecretRunLength = 8;

// The text with every place that holds one of the secrets, or a run of kSecretRunLength or more of a
// secret's characters, replaced by the mark; letter case does not count. A secret shorter than the run
// is hidden where it stands whole. Places that touch or overlap become one mark; a mark the text holds
// already is left as it stands.
QString hideSecrets(const QString &text, const QStringList &secrets, const QString &mark);

// What stands for Lending Club's API key where it was hidden.
inline const QString kHiddenApiKey = QStringLiteral("<API key>");
