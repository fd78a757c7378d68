#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
struct Request;
struct Response;
class SSLServer;
} // namespace httplib

namespace selvaro::test {

// A small scriptable HTTPS server on 127.0.0.1 for what the real back end cannot produce on
// demand (replies that stall, broken bodies, odd event streams). Its certificate is issued at
// start by a throw-away CA made with the openssl command line; caFile() is that CA.
//
// Handlers run on the server's own threads; everything here is safe to call from the test.
class HttpsPeer
{
public:
    struct Seen {
        std::string method;
        std::string path;      // decoded
        std::string target;    // as sent, with its query
        std::multimap<std::string, std::string> params;
        std::multimap<std::string, std::string> headers;
        std::string body;
        std::string header(const std::string &name) const;
        std::string param(const std::string &name) const;
    };

    // A handler is given the request and the number of earlier hits of the same route.
    using Handler = std::function<void(const httplib::Request &, httplib::Response &, int hit)>;

    HttpsPeer();
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer &) = delete;
    HttpsPeer &operator=(const HttpsPeer &) = delete;

    QString url() const;      // https://127.0.0.1:port
    QString caFile() const;   // the CA that issued the server's certificate

    // Routes by method and exact path (without the query). Unknown routes answer 404.
    void on(const std::string &method, const std::string &path, Handler handler);
    // A JSON answer with that status.
    void json(const std::string &method, const std::string &path, int status, std::string body);

    std::vector<Seen> seen(const std::string &path = {}) const;
    int hits(const std::string &path) const;

    // Blocks a handler until release() (or the peer closes); returns at once after it.
    void stall();
    void release();

    // An event stream answer: the chunks are written one after another; when holdOpen is set
    // the response then stays open (silent) until release(), else the body ends.
    static void stream(httplib::Response &response, std::vector<std::string> chunks,
                       bool holdOpen, HttpsPeer *peer);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The certificate files of the peer, made once per test program.
struct PeerCertificates {
    QString caFile;
    QString certFile;
    QString keyFile;
};
const PeerCertificates &peerCertificates();

} // namespace selvaro::test
