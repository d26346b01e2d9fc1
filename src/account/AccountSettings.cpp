// Reading and writing config.txt.
#include "AccountSettings.h"

#include "platform/TextFile.h"

QList<QByteArray> parseAccountSettings(const QByteArray &data)
{
    LineReader reader(data);
    QList<QByteArray> settings;
    // Always exactly kSettingCount entries, whatever the data holds; lines past the sixth are not
    // read.
    for (int i = 0; i < kSettingCount; ++i)
        settings.append(reader.readLine());
    return settings;
}

std::optional<QList<QByteArray>> loadAccountSettings(const Directories &dirs)
{
    const QString path = dirs.workingFile(kConfigFileName);
    // Only absence gives nothing; a file that exists but cannot be read is left to readWholeFile's
    // error.
    if (!fileExists(path))
        return std::nullopt;
    return parseAccountSettings(readWholeFile(path, FileErrors::IoResult));
}

void writeAccountSettings(const Directories &dirs, const QList<QByteArray> &settings)
{
    const QString path = dirs.workingFile(kConfigFileName);
    // The whole file is replaced, so no line beyond the given texts survives a rewrite.
    writeFileAtomic(path, joinCrLf(settings), FileErrors::IoResult, FileAccess::OwnerOnly);
    readWholeFile(path, FileErrors::IoResult);
}
