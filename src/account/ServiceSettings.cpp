// Reading Companion.cfg.
#include "ServiceSettings.h"

#include "platform/AppError.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

// Wraps a setting's raw bytes in double quotes for an error text. The bytes are taken as Latin-1,
// so every byte shows as one character and no byte can fail to decode.
QString quotedSetting(const QByteArray &text)
{
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

bool isLoopbackIpv4(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value < 0 || value > 255 || !part.front().isDigit())
            return false;
    }
    return parts.front() == QLatin1String("127");
}

} // namespace

bool isLoopbackHost(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1") || isLoopbackIpv4(host))
        return true;
    // IPv4 loopback written as an IPv6 address
    const QLatin1String mapped("::ffff:");
    return host.startsWith(mapped) && isLoopbackIpv4(host.mid(mapped.size()));
}

namespace {

std::optional<QUrl> baseLine(const QByteArray &fileBytes)
{
    for (const QByteArray &line : splitAnyLineEnds(fileBytes)) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("base="))
            continue;
        const QByteArray address = text.mid(5).trimmed();
        // StrictMode makes a malformed address invalid instead of quietly corrected, so the
        // isValid test below catches it.
        const QUrl url(QString::fromLatin1(address), QUrl::StrictMode);
        const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
        if (!url.isValid() || !web || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
            url.hasFragment())
            throw AppError(QStringLiteral("Companion.cfg: base must be an http or https address, not %1")
                               .arg(quotedSetting(address)));
        if (url.scheme() == QLatin1String("http") && !isLoopbackHost(url))
            throw AppError(QStringLiteral("Companion.cfg: base %1 would send the API key unencrypted; use "
                                          "https, or http to this computer only")
                               .arg(quotedSetting(address)));
        return url;
    }
    return std::nullopt;
}

// The first "service=" line decides, and no such line means Lending Club. The word is compared
// exactly, so "Prosper" in capitals throws.
ServiceKind serviceLine(const QByteArray &fileBytes)
{
    for (const QByteArray &line : splitAnyLineEnds(fileBytes)) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("service="))
            continue;
        const QByteArray word = text.mid(8).trimmed();
        if (word == "lendingclub")
            return ServiceKind::LendingClub;
        if (word == "prosper")
            return ServiceKind::Prosper;
        // A mistyped service must never fall back to another marketplace.
        throw AppError(QStringLiteral("Companion.cfg: service must be lendingclub or prosper, not %1")
                           .arg(quotedSetting(word)));
    }
    return ServiceKind::LendingClub;
}

} // namespace

// A file with no base line throws here, so it never falls back to the real service.
QUrl parseCompanionSettings(const QByteArray &fileBytes)
{
    if (const std::optional<QUrl> base = baseLine(fileBytes))
        return *base;
    throw AppError(QStringLiteral("Companion.cfg holds no base=<address> line; remove the file to use the "
                                  "real service"));
}

namespace {

// The first "<name>=<number>" line, within its range, or the default.
double numberLine(const QByteArray &fileBytes, const QByteArray &name, double lowest, double highest,
                  double byDefault)
{
    // Each call scans the whole file for its own name. Only the first matching line is used.
    for (const QByteArray &line : splitAnyLineEnds(fileBytes)) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith(name + '='))
            continue;
        const QByteArray word = text.mid(name.size() + 1).trimmed();
        bool ok = false;
        const double value = word.toDouble(&ok);
        static const QRegularExpression plain(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,3})?$"));
        if (!ok || !plain.match(QString::fromLatin1(word)).hasMatch() || value < lowest || value > highest)
            throw AppError(QStringLiteral("Companion.cfg: %1 must be a number from %2 to %3, not %4")
                               .arg(QString::fromLatin1(name))
                               .arg(lowest)
                               .arg(highest)
                               .arg(quotedSetting(word)));
        return value;
    }
    return byDefault;
}

// The first "credentials_folder=" line's folder, or nothing. Relative folders are refused: the program and
// its tools run in different working directories and must find the same files.
QString credentialsFolderLine(const QByteArray &fileBytes)
{
    for (const QByteArray &line : splitAnyLineEnds(fileBytes)) {
        const QByteArray text = line.trimmed();
        if (!text.startsWith("credentials_folder="))
            continue;
        // 19 is the length of "credentials_folder=". The test for an absolute folder is on the
        // bytes after trimming, so " /home/x " passes as "/home/x".
        const QByteArray folder = text.mid(19).trimmed();
        if (!folder.startsWith('/'))
            throw AppError(
                QStringLiteral("Companion.cfg: credentials_folder must be an absolute folder, not %1")
                    .arg(quotedSetting(folder)));
        // decodeName turns the bytes into a QString using the local encoding for file names.
        return QFile::decodeName(folder);
    }
    return {};
}

} // namespace

// Only Prosper reads the pace, the waits and the credentials folder. A Prosper file without a base
// line gets kDefaultProsperBase. Any other kind goes through parseCompanionSettings and so still
// needs a base line.
CompanionService parseCompanionService(const QByteArray &fileBytes)
{
    const ServiceKind kind = serviceLine(fileBytes);
    if (kind == ServiceKind::Prosper) {
        const std::optional<QUrl> base = baseLine(fileBytes);
        CompanionService service{kind, base.value_or(kDefaultProsperBase)};
        service.requestsPerSecond = numberLine(fileBytes, "requests_per_second", 0.1, 20, 4);
        // int() truncates the parsed number, so "listing_wait=240.9" gives 240 seconds.
        service.listingWaitSeconds = int(numberLine(fileBytes, "listing_wait", 0, 1800, 240));
        service.orderWaitSeconds = int(numberLine(fileBytes, "order_wait", 0, 600, 60));
        service.credentialsFolder = credentialsFolderLine(fileBytes);
        return service;
    }
    return {kind, parseCompanionSettings(fileBytes)};
}

namespace {

// Marked noreturn so each switch case in readCompanionSettings can end in this call without
// falling through.
[[noreturn]] void unreadableSettings(const QString &why)
{
    throw AppError(QStringLiteral("Cannot read Companion.cfg: %1").arg(why));
}

// The file's bytes, or nothing when there is no such entry at all. A FIFO of that name is refused
// instead of waiting for a writer.
std::optional<QByteArray> readCompanionSettings(const QString &path)
{
    FileReadRules rules;
    rules.maxBytes = kCompanionSettingsLimit;
    // kCompanionSettingsLimit caps the read at 1 MiB. A larger file fails as TooLarge instead of
    // being loaded.
    FileRead read = readFile(path, rules);
    switch (read.failure) {
    case FileRead::Failure::None:
        return std::move(read.bytes);
    case FileRead::Failure::Missing:
        return std::nullopt;
    case FileRead::Failure::TooLarge:
        unreadableSettings(QStringLiteral("it is larger than a megabyte"));
    case FileRead::Failure::Open:
    case FileRead::Failure::Read:
        unreadableSettings(systemErrorText(read.error));
    // A non-regular file, a link, or a file others can access all fall through to the one "not a
    // plain file" message after the switch.
    case FileRead::Failure::NotRegular:
    case FileRead::Failure::Link:
    case FileRead::Failure::OthersHaveAccess:
        break;
    }
    unreadableSettings(QStringLiteral("it is not a plain file"));
}

} // namespace

QUrl serviceBase(const Directories &dirs)
{
    return companionService(dirs).base;
}

CompanionService companionService(const Directories &dirs)
{
    // A file that is missing gives Lending Club at its real base. A file that is present is always
    // parsed, so a broken one throws instead of defaulting.
    const std::optional<QByteArray> bytes = readCompanionSettings(dirs.programFile(kCompanionSettingsFile));
    return bytes ? parseCompanionService(*bytes)
                 : CompanionService{ServiceKind::LendingClub, kDefaultServiceBase};
}

QString serviceName(const QUrl &base)
{
    // "http://host/" and "http://host" are one service.
    QUrl root = base;
    if (root.path() == QLatin1String("/"))
        root.setPath(QString());
    return root
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
        .toString();
}

namespace {

// One line as it stood in the file: its text without the line end, and that end kept apart.
struct CfgLine
{
    QByteArray text;
    QByteArray end; // CR LF, CR, LF, or nothing on a last line without one
};

// The lines with their ends, so that a line the choice does not touch is written back byte for byte.
QList<CfgLine> linesWithEnds(const QByteArray &bytes)
{
    // For example, "a\r\nb\rc\nd" gives a with CR LF, b with CR, c with LF, and d with no end.
    // "\n\r" counts as two ends, and empty bytes give no lines.
    QList<CfgLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        const qsizetype endSize = c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n' ? 2 : 1;
        lines.append({bytes.mid(start, i - start), bytes.mid(i, endSize)});
        i += endSize - 1;
        start = i + 1;
    }
    if (start < bytes.size())
        lines.append({bytes.mid(start), {}});
    return lines;
}

// The text is trimmed, so an indented "service=" line counts, just as serviceLine reads it.
bool isServiceLine(const CfgLine &line)
{
    return line.text.trimmed().startsWith("service=");
}

} // namespace

std::optional<QByteArray> companionSettingsWith(const std::optional<QByteArray> &fileBytes, ServiceKind kind)
{
    // No file is treated as empty bytes, which gives no lines.
    QList<CfgLine> lines = linesWithEnds(fileBytes.value_or(QByteArray()));
    if (kind == ServiceKind::Prosper) {
        const QByteArray word = "service=" + serviceKindWord(kind).toLatin1();
        // Only the first "service=" line is replaced, and any leading spaces on it are lost. Later
        // "service=" lines stay, but serviceLine never reads past the first.
        const auto first = std::find_if(lines.begin(), lines.end(), isServiceLine);
        if (first != lines.end())
            first->text = word;
        else // first, so that a last line without its end needs none added
            lines.prepend(
                {word, lines.isEmpty() || lines.front().end.isEmpty() ? "\r\n" : lines.front().end});
    } else {
        lines.removeIf(isServiceLine);
    }
    QByteArray bytes;
    bool anyText = false;
    for (const CfgLine &line : lines) {
        bytes += line.text + line.end;
        anyText = anyText || !line.text.trimmed().isEmpty();
    }
    // Lines that are all blank, or no lines at all, mean the file would hold nothing, so the
    // caller removes it instead.
    if (!anyText)
        return std::nullopt;
    return bytes;
}

void chooseCompanionService(const Directories &dirs, ServiceKind kind)
{
    const QString path = dirs.programFile(kCompanionSettingsFile);
    // A file that is there but cannot be read throws here, before anything is changed.
    const std::optional<QByteArray> now = readCompanionSettings(path);
    const std::optional<QByteArray> next = companionSettingsWith(now, kind);
    // Also covers no file with nothing to write (both nullopt), and a choice that is already in
    // place. In either case nothing is written or parsed.
    if (next == now)
        return;
    if (!next) {
        // unlinkFile returns a nonzero error number on failure, and that number is turned into the
        // message text.
        if (const int err = unlinkFile(path))
            throw AppError(QStringLiteral("Cannot remove Companion.cfg: %1").arg(systemErrorText(err)));
        return;
    }
    try {
        // The new bytes are parsed before writing. A Lending Club choice that leaves other lines
        // but no base line throws here, and the old file stays.
        parseCompanionService(*next); // the tools must be able to read what is written
    } catch (const AppError &error) {
        throw AppError(QStringLiteral("%1. Companion.cfg was left as it is").arg(error.text()));
    }
    writeFileAtomic(path, *next, FileErrors::Stream, FileAccess::OwnerOnly);
}
