// The frame every companion tool runs in.
#include "ToolRun.h"

#include "account/AccountSettings.h"
#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstdio>

namespace {

enum ExitCode { kDone = 0, kFailed = 1, kNoResultFile = 2 };
const QByteArray kHiddenKey = QByteArrayLiteral("<API key>");

QString quotedSetting(const QByteArray &text)
{
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

} // namespace

ToolSettings loadToolSettings(const Directories &dirs)
{
    const QString path = dirs.workingFile(kConfigFileName);
    if (!fileExists(path))
        throw AppError(QStringLiteral("There is no config.txt in %1").arg(dirs.working));
    QList<QByteArray> lines;
    try {
        lines = parseAccountSettings(readWholeFile(path, FileErrors::IoResult));
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("Cannot read config.txt: %1").arg(error.text()));
    }
    ToolSettings s{lines.at(0),           lines.at(1).trimmed(), lines.at(2).trimmed(),
                   lines.at(3).trimmed(), lines.at(4),           lines.at(5)};
    if (s.apiKey.trimmed().isEmpty())
        throw AppError(QStringLiteral("The API key in config.txt is empty"));
    for (const char c : s.apiKey) {
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7f)
            throw AppError(QStringLiteral("The API key in config.txt holds characters a key cannot have"));
    }
    s.apiKey = s.apiKey.trimmed();
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,18}$"));
    static const QRegularExpression version(QStringLiteral("^[A-Za-z0-9._-]{1,20}$"));
    if (!number.match(QString::fromLatin1(s.investorId)).hasMatch())
        throw AppError(QStringLiteral("The account number in config.txt must be a number, not %1")
                           .arg(quotedSetting(s.investorId)));
    if (!version.match(QString::fromLatin1(s.version)).hasMatch())
        throw AppError(
            QStringLiteral("The API version in config.txt is not usable: %1").arg(quotedSetting(s.version)));
    return s;
}

QUrl serviceBase(const Directories &dirs)
{
    const QString path = dirs.programFile(kCompanionSettingsFile);
    if (!fileExists(path))
        return kDefaultServiceBase;
    for (const QByteArray &line : splitAnyLineEnds(readWholeFile(path, FileErrors::Stream))) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("base="))
            continue;
        const QUrl url(QString::fromLatin1(text.mid(5).trimmed()), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            throw AppError(QStringLiteral("Companion.cfg: base must be an http or https address, not %1")
                               .arg(quotedSetting(text.mid(5))));
        return url;
    }
    return kDefaultServiceBase;
}

QString ToolContext::accountPath(const char *endpoint) const
{
    return QStringLiteral("accounts/%1/%2")
        .arg(QString::fromLatin1(settings.investorId), QLatin1String(endpoint));
}

QByteArray resultFileText(const QList<QByteArray> &lines, const QByteArray &apiKey)
{
    QList<QByteArray> clean;
    for (QByteArray line : lines) {
        for (char &c : line) {
            if (static_cast<unsigned char>(c) < ' ')
                c = ' ';
        }
        if (!apiKey.isEmpty())
            line.replace(apiKey, kHiddenKey);
        clean << line;
    }
    return joinCrLf(clean);
}

int runCompanionTool(int argc, char **argv, const CompanionTool &tool,
                     const std::function<void(ToolContext &)> &work)
{
    QCoreApplication app(argc, argv);
    const Directories dirs = Directories::ofProcess();
    QList<QByteArray> lines;
    QByteArray apiKey;
    int code = kDone;
    try {
        ToolSettings settings = loadToolSettings(dirs);
        apiKey = settings.apiKey;
        ServiceClient client(serviceBase(dirs), settings.version, settings.apiKey);
        ToolContext context{dirs, settings, client, {}};
        try {
            work(context);
        } catch (const AppError &) {
            lines = context.lines;
            throw;
        }
        lines = context.lines;
    } catch (const AppError &error) {
        lines.prepend("Error: " + error.text().toLatin1());
        code = kFailed;
    }
    const QString path = tool.resultPath(dirs);
    try {
        writeFileAtomic(path, resultFileText(lines, apiKey), FileErrors::Stream);
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s: %s\n", tool.name, error.what());
        return kNoResultFile;
    }
    return code;
}
