#include "CurlSession.h"

#include "TransferControl.h"

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <set>

namespace {

struct Session {
    const TransferControl* control = nullptr;
    bool resolved = false;
    bool connected = false;
    std::set<curl_socket_t> sockets; // open now
};

// Called once the name is resolved and a socket is wanted for an address.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* s = static_cast<Session*>(user);
    if (!s->resolved) {
        s->resolved = true;
        if (s->control) s->control->report(TransferControl::Phase::Resolved);
    }
    const curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
    if (fd != CURL_SOCKET_BAD) s->sockets.insert(fd);
    return fd;
}

int closeSocket(void* user, curl_socket_t fd) {
    static_cast<Session*>(user)->sockets.erase(fd);
    return close(fd);
}

// On cancel: a protocol that says goodbye on the way out (SMTP's QUIT) would
// wait for a silent server's answer; with the sockets shut down it fails at
// once.
void shutDown(Session& s) {
    for (const curl_socket_t fd : s.sockets) shutdown(fd, SHUT_RDWR);
}

// The connection is up once libcurl has a connect time; a reused or a
// proxied connection reports it the same way.
void noteConnected(CURL* easy, Session& s) {
    if (s.connected) return;
    curl_off_t connect = 0;
    if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect) != CURLE_OK || connect <= 0) return;
    s.connected = true;
    if (s.control) s.control->report(TransferControl::Phase::Connected);
}

bool cancelled(const Session& s) { return s.control && s.control->Cancelled.load(std::memory_order_relaxed); }

} // namespace

void* curlsession::NewHandle() {
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    return init == CURLE_OK ? curl_easy_init() : nullptr;
}

int curlsession::Perform(void* handle, const TransferControl* control) {
    CURL* easy = static_cast<CURL*>(handle);
    Session s;
    s.control = control;
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &s);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &s);
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    for (;;) {
        if (cancelled(s)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            shutDown(s);
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        noteConnected(easy, s);
        if (running == 0) {
            int left = 0;
            result = CURLE_GOT_NOTHING;
            while (CURLMsg* m = curl_multi_info_read(multi, &left))
                if (m->msg == CURLMSG_DONE && m->easy_handle == easy) result = m->data.result;
            break;
        }
        // Short steps: the cancel flag is looked at at least ten times a second.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // A failed connection is of no further use; a goodbye on it would only wait.
    if (result != CURLE_OK) shutDown(s);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    // The easy handle may still hold a connection (and its socket callbacks'
    // data, which is ours): no more callbacks into a session that is gone.
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, nullptr);
    if (result != CURLE_OK && cancelled(s)) result = CURLE_ABORTED_BY_CALLBACK;
    return int(result);
}
