// Runs a test program again under dbus-run-session, once: the variable marks the second run.
#include "PrivateBus.h"

#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

const char kUnderPrivateBus[] = "QUORVANE_TEST_PRIVATE_BUS";

} // namespace

bool underPrivateBus()
{
    return qEnvironmentVariableIsSet(kUnderPrivateBus);
}

void runUnderPrivateBus(int argc, char *argv[])
{
    // The variable, set below and inherited through execvp, stops the second run from starting
    // itself yet again.
    if (underPrivateBus() || QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
        return;
    qputenv(kUnderPrivateBus, "1");
    // The command becomes "dbus-run-session -- argv[0] argv[1] …", ending in the null pointer
    // execvp needs.
    std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    // Reached only when execvp fails.
    std::fprintf(stderr, "cannot run dbus-run-session (scripts/install-deps installs dbus-daemon)\n");
    std::exit(1);
}
