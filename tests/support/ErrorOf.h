// The text of the AppError an action throws, or an empty text when it throws none.
#pragma once

#include "platform/AppError.h"

#include <QString>
#include <functional>

inline QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppError &e) {
        return e.text();
    }
    return {};
}
