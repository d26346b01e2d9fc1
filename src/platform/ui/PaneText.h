// A result file's bytes as a text pane shows them.
#pragma once

#include "platform/Text.h"
#include "platform/TextFile.h"

#include <QString>

// A NUL byte ends the text; CR, LF or CR LF each end a line.
inline QString paneDisplayText(const QByteArray &bytes)
{
    return toUi(splitAnyLineEnds(paneText(bytes)).join('\n'));
}
