// HTTP(S) GET through libcurl: only http and https (redirects too), a size
// cap, a connect timeout and an overall timeout, progress reports that may
// cancel. The answer is kept in memory; callers decide where it goes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct HttpReply {
    long Status = 0;        // HTTP status, 0 when no answer came
    QByteArray Header;      // the answer's header lines as received
    QByteArray Body;
    QString ContentType;
    QString EffectiveUrl;
};

class THttpClient {
public:
    struct Options {
        std::int64_t MaxBytes = 64 << 20;
        int ConnectTimeoutSeconds = 20;
        int TimeoutSeconds = 120;
        // Called as data arrives; returning false cancels the transfer.
        std::function<bool(std::int64_t received)> Progress;
    };

    enum class Failure { None, InvalidUrl, Resolve, Connect, Timeout, TooLarge, Cancelled, Other };

    struct Result {
        HttpReply Reply;
        Failure Error = Failure::None;
        QString Message; // for the user; empty on success
        bool Ok() const { return Error == Failure::None; }
    };

    static Result Get(const QString& url, const Options& options);
    static Result Get(const QString& url) { return Get(url, Options{}); }
};
