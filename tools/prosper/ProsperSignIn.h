// Prosper's tokens through a run: read from the store, renewed by the refresh token or a new sign-in,
// kept for the next run, and, with the secrets, kept out of every text the run shows.
#pragma once

#include "account/ProsperSecrets.h"
#include "platform/Seams.h"
#include "prosper/ProsperErrors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

inline const QString kProsperTokenPath = QStringLiteral("/v1/security/oauth/token");
constexpr qint64 kProsperTokenMarginSecs = 60; // a token with less left is renewed before use
constexpr qint64 kProsperRefreshLifeSecs = 10 * 60 * 60;

class ProsperSignIn
{
public:
    // Posts a form to the token path and gives back Prosper's answer; a failure to reach it throws.
    using TokenRequest = std::function<ProsperAnswer(const QByteArray &form)>;

    ProsperSignIn(const ProsperSecrets &secrets, ProsperTokenStore &store, const WallClock &clock,
                  TokenRequest request);

    // An access token with time left: the one at hand, else one renewed by the refresh token, else one
    // from a new sign-in. A failure throws an AppError whose text holds no secret.
    QByteArray accessToken();
    // Prosper refused the access token: neither this run nor the next offers it again.
    void dropAccessToken();
    // Prosper refused a renewed token too: nothing is kept for the next run.
    void forgetTokens();

    // The text with every secret and every token of the run hidden: whole or as a form carries it, in
    // any letter case, and any long run of one (hideSecrets).
    QString withoutSecrets(QString text) const;
    // "<opening> (<status in words>): <Prosper's errors>", without secrets.
    QString failureText(const ProsperAnswer &answer, const QString &opening) const;

    // A token is renewed when less than this is left of it: enough for the whole run, so that no renewal
    // falls between a release's search and its order.
    void renewAhead(qint64 secs) { marginSecs_ = std::max(secs, kProsperTokenMarginSecs); }

    // Why the tokens could not be kept for the next run, when they could not; the run goes on.
    const QString &storeFailure() const { return storeFailure_; }

private:
    enum class Grant { Password, Refresh };

    void grant(Grant kind);
    void keepTokens();

    ProsperSecrets secrets_;
    ProsperTokenStore &store_;
    const WallClock &clock_;
    TokenRequest request_;
    std::optional<ProsperTokens> tokens_;
    bool storeRead_ = false;
    QList<QByteArray> spentTokens_; // tokens replaced during the run: still never shown
    QString storeFailure_;
    qint64 marginSecs_ = kProsperTokenMarginSecs;
    bool firstRequest_ = true;
};
