// The answers captured from the real services, found at run time in ../shared beside the checkout (never
// in it, and never a path built into a test).
#pragma once

#include <QByteArray>
#include <QString>

// The shared folder: QUORVANE_SHARED_DIR where ctest hands it in, else the first folder "shared" holding
// real-answers/ beside the test program's folder or one above it; empty where neither names one.
QString sharedDir();

// Reads `relative` ("real-answers/prosper/...") below the shared folder into `data`. Without the folder
// the test is skipped on a developer's machine and fails in CI (CI=true), so that CI cannot pass without
// having read it; a file missing from a folder that is there always fails. False where the test must
// return at once, as after QSKIP or QFAIL.
[[nodiscard]] bool readSharedFile(const QString &relative, QByteArray &data, const char *file, int line);

#define READ_SHARED(relative, data)                                                                          \
    do {                                                                                                     \
        if (!readSharedFile((relative), (data), __FILE__, __LINE__))                                         \
            return;                                                                                          \
    } while (false)
