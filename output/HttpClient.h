// HTTP(S) GET through libcurl: only http and https (redirects too), a size
// cap, a connect timeout, an overall timeout and a stall limit. Meant for a
// worker thread: the control's cancel flag ends it within a tenth of a second
// and its report hears of the name resolved, the connection and each packet.
// The answer is kept in memory; callers decide where it goes.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TransferControl;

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
        // A transfer that moves no byte for this long has stalled.
        int StallSeconds = 60;
        const TransferControl* Control = nullptr;
    };

    enum class Failure { None, InvalidUrl, Resolve, Connect, Timeout, TooLarge, Cancelled, Other };
    // Runs on the calling thread; safe on any thread.

    struct Result {
        HttpReply Reply;
        Failure Error = Failure::None;
        QString Message; // for the user; empty on success
        bool Ok() const { return Error == Failure::None; }
    };

    static Result Get(const QString& url, const Options& options);
    static Result Get(const QString& url) { return Get(url, Options{}); }
};
