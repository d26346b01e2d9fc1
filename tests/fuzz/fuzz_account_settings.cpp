// config.txt: the program's line reader, and the tools' checks of the same file (key, account number,
// version, the money rules of the amount lines) as a tool finds it in its working directory.
#include "FuzzSupport.h"
#include "account/AccountSettings.h"
#include "common/MoneyRules.h"
#include "common/ToolRun.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <limits>

namespace {

QTemporaryDir *scratch = nullptr; // one working directory for the whole run

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQt();
    scratch = new QTemporaryDir; // kept until exit
    if (!scratch->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = inputBytes(data, size);
    refusalIsFine([&] { (void)parseAccountSettings(bytes); });

    const Directories dirs{Directories::withSeparator(scratch->path()),
                           Directories::withSeparator(scratch->path())};
    QFile file(dirs.workingFile(QStringLiteral("config.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    ToolSettings settings;
    try {
        settings = loadToolSettings(dirs);
    } catch (const AppError &error) {
        (void)resultFileText({"Error: " + error.text().toLatin1()}, {});
        return 0;
    }
    (void)resultFileText({"Error: " + settings.apiKey + settings.amountPerNote}, settings.apiKey);
    refusalIsFine([&] {
        const MoneyRules rules = checkMoneyRules(settings.amountPerNote, settings.maxPerSession);
        for (const Decimal cash : {Decimal(), Decimal{24990000}, Decimal::whole(1000000),
                                   Decimal{std::numeric_limits<qint64>::max()}})
            (void)noteLimit(rules, cash);
    });
    return 0;
}
