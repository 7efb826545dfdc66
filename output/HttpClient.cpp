#include "HttpClient.h"

#include "CurlSession.h"
#include "TransferControl.h"

#include <QUrl>

#include <curl/curl.h>

namespace {

struct Transfer {
    const THttpClient::Options* options = nullptr;
    HttpReply* reply = nullptr;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->reply->Body.size() + qint64(n) > t->options->MaxBytes) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    t->reply->Body.append(data, qsizetype(n));
    if (t->options->Control) t->options->Control->report(TransferControl::Phase::Packet, t->reply->Body.size());
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // A redirect starts a new header block; keep the final one.
    if (n > 5 && QByteArray(data, 5) == "HTTP/") t->reply->Header.clear();
    if (t->reply->Header.size() + qint64(n) > (1 << 20)) return 0;
    t->reply->Header.append(data, qsizetype(n));
    return n;
}

} // namespace

THttpClient::Result THttpClient::Get(const QString& url, const Options& options) {
    Result result;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != "http" && scheme != "https") || parsed.host().isEmpty()) {
        result.Error = Failure::InvalidUrl;
        result.Message = QStringLiteral("Not an http or https address: %1").arg(url);
        return result;
    }
    auto* curl = static_cast<CURL*>(curlsession::NewHandle());
    if (!curl) {
        result.Error = Failure::Other;
        result.Message = QStringLiteral("The network library could not start.");
        return result;
    }
    Transfer t{&options, &result.Reply};
    // The caller's encoding of the query stays as it is; only what can never
    // stand in a request line is escaped.
    QByteArray u;
    for (const char c : url.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7f)
            u += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        else
            u += c;
    }
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Vexi Image");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.ConnectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(options.TimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.MaxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(options.StallSeconds));
    const auto code = CURLcode(curlsession::Perform(curl, options.Control));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Reply.Status);
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.Reply.ContentType = QString::fromLatin1(type);
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.Reply.EffectiveUrl = QString::fromUtf8(effective);
    curl_easy_cleanup(curl);

    if (code == CURLE_OK) return result;
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.Error = Failure::TooLarge;
        result.Message = QStringLiteral("The answer is larger than %1 MB.").arg(options.MaxBytes >> 20);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.Error = Failure::Cancelled;
        result.Message = QStringLiteral("The transfer was cancelled.");
    } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
        result.Error = Failure::Resolve;
        result.Message = QStringLiteral("The server's name could not be resolved.");
    } else if (code == CURLE_COULDNT_CONNECT) {
        result.Error = Failure::Connect;
        result.Message = QStringLiteral("Connection to server failed");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.Error = Failure::Timeout;
        result.Message = QStringLiteral("The server did not answer in time.");
    } else {
        result.Error = Failure::Other;
        result.Message = QString::fromUtf8(curl_easy_strerror(code));
    }
    return result;
}
