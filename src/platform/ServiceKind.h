// The marketplaces the tools can speak to. Here, below the filter and the account settings, because
// both the filter's value lists and Companion.cfg depend on it.
#pragma once

#include <QString>

enum class ServiceKind { LendingClub, Prosper };

// "lendingclub" / "prosper": the word of Companion.cfg.
inline QString serviceKindWord(ServiceKind kind)
{
    return kind == ServiceKind::Prosper ? QStringLiteral("prosper") : QStringLiteral("lendingclub");
}

// "Lending Club" / "Prosper": how the windows name it.
inline QString serviceKindTitle(ServiceKind kind)
{
    return kind == ServiceKind::Prosper ? QStringLiteral("Prosper") : QStringLiteral("Lending Club");
}
