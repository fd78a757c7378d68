/*
 * Runs a real HTTPS server on a free local port that records every GET and POST it receives and
 * answers from a table of handlers keyed by method and decoded path. The certificates are made on
 * first use and shared by the peers that follow. Test thread and server threads meet in State,
 * whose mutex guards the routes, counts, records and release flag. Handlers run outside that
 * mutex, so one can wait in stall() while others are served, and the destructor releases waiting
 * handlers before it stops the server.
 */
#include "api/https_peer.h"

#include <httplib.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace selvaro::test {

namespace {

// Runs in the given directory so that the plain file names in the arguments land there. A missing
// tool, a run of over 60 seconds and a non-zero exit code all end in the same exception.
void openssl(const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
}

} // namespace

const PeerCertificates &peerCertificates()
{
    // The directory is a static declared before the files, so it lasts until the program ends and
    // is then removed with the keys in it.
    static QTemporaryDir dir;
    static const PeerCertificates files = [] {
        const QString d = dir.path();
        auto L = [](const char *s) { return QString::fromLatin1(s); };
        QFile ext(d + L("/ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        // The client connects by IP address, so the certificate must list that address as an IP
        // entry; the common name alone would not satisfy the host check.
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        ext.close();
        openssl({L("req"), L("-x509"), L("-newkey"), L("ec"), L("-pkeyopt"),
                 L("ec_paramgen_curve:prime256v1"), L("-nodes"), L("-keyout"), L("ca.key"),
                 L("-out"), L("ca.pem"), L("-days"), L("2"), L("-subj"), L("/CN=Peer Test CA"),
                 L("-addext"), L("basicConstraints=critical,CA:TRUE"), L("-addext"),
                 L("keyUsage=critical,keyCertSign,cRLSign")},
                d);
        openssl({L("req"), L("-newkey"), L("ec"), L("-pkeyopt"), L("ec_paramgen_curve:prime256v1"),
                 L("-nodes"), L("-keyout"), L("key.pem"), L("-out"), L("req.csr"), L("-subj"),
                 L("/CN=127.0.0.1")},
                d);
        // This step needs the results of both earlier ones: the CA's certificate and key, and the
        // request. The address entry from ext.cnf is added here, when the CA signs.
        openssl({L("x509"), L("-req"), L("-in"), L("req.csr"), L("-CA"), L("ca.pem"), L("-CAkey"),
                 L("ca.key"), L("-CAcreateserial"), L("-out"), L("cert.pem"), L("-days"), L("2"),
                 L("-extfile"), L("ext.cnf")},
                d);
        return PeerCertificates{d + L("/ca.pem"), d + L("/cert.pem"), d + L("/key.pem")};
    }();
    return files;
}

struct HttpsPeer::State {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::map<std::pair<std::string, std::string>, int> counts;
    std::vector<Seen> seen;

    // Recording and lookup happen under the lock, but the handler is copied and called after it:
    // stall() takes the same mutex, so calling it with the lock held would deadlock.
    void dispatch(const httplib::Request &request, httplib::Response &response)
    {
        Handler handler;
        int hit = 0;
        {
            std::lock_guard lock(mutex);
            Seen s{request.method, request.path, request.target, {}, {}, request.body};
            for (const auto &[k, v] : request.params)
                s.params.emplace(k, v);
            for (const auto &[k, v] : request.headers)
                s.headers.emplace(k, v);
            seen.push_back(std::move(s));
            const auto key = std::make_pair(request.method, request.path);
            // The first request gets 0. The count belongs to method and path, so it goes on when a
            // test replaces the handler, and unknown routes are counted too.
            hit = counts[key]++;
            if (auto it = routes.find(key); it != routes.end())
                handler = it->second;
        }
        if (!handler) {
            response.status = 404;
            response.set_content(R"({"error":{"code":"not-found","message":"none"}})",
                                 "application/json");
            return;
        }
        handler(request, response, hit);
    }
};

// Header names are compared without regard to case, and the first match wins. A missing header and
// an empty one both give an empty string.
std::string HttpsPeer::Seen::header(const std::string &name) const
{
    for (const auto &[k, v] : headers) {
        if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

std::string HttpsPeer::Seen::param(const std::string &name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

HttpsPeer::HttpsPeer() : m_state(std::make_shared<State>())
{
    const PeerCertificates &files = peerCertificates();
    m_state->server = std::make_unique<httplib::SSLServer>(files.certFile.toStdString().c_str(),
                                                           files.keyFile.toStdString().c_str());
    if (!m_state->server->is_valid())
        throw std::runtime_error("the test peer's certificate could not be loaded");
    m_state->server->set_tcp_nodelay(true);
    // Without an idle interval the listener sits in a bare accept(): when stop() closes the
    // socket just before that call and another thread reuses the descriptor, accept() waits
    // on the wrong socket for ever. Polling with a short time-out re-checks after stop().
    m_state->server->set_idle_interval(0, 50'000);
    // The handlers hold a plain pointer, since a shared one would make State own itself through
    // its server. The destructor joins the thread before State can go.
    State *state = m_state.get();
    auto route = [state](const httplib::Request &rq, httplib::Response &rs) { state->dispatch(rq, rs); };
    m_state->server->Get(".*", route);
    m_state->server->Post(".*", route);
    // Binding before the thread starts makes the port known to url() at once.
    m_state->port = m_state->server->bind_to_any_port("127.0.0.1");
    m_state->thread = std::thread([state] { state->server->listen_after_bind(); });
    // stop() does nothing to a server that is not listening yet, so wait until it is.
    while (!m_state->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the server waits for its running handlers when it stops, so one still in
// stall() would delay the join for up to 60 seconds.
HttpsPeer::~HttpsPeer()
{
    release();
    m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

QString HttpsPeer::url() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_state->port);
}

QString HttpsPeer::caFile() const
{
    return peerCertificates().caFile;
}

void HttpsPeer::on(const std::string &method, const std::string &path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->routes[{method, path}] = std::move(handler);
}

void HttpsPeer::json(const std::string &method, const std::string &path, int status,
                     std::string body)
{
    on(method, path, [status, body](const httplib::Request &, httplib::Response &response, int) {
        response.status = status;
        response.set_content(body, "application/json");
    });
}

std::vector<HttpsPeer::Seen> HttpsPeer::seen(const std::string &path) const
{
    std::lock_guard lock(m_state->mutex);
    if (path.empty())
        return m_state->seen;
    std::vector<Seen> out;
    for (const Seen &s : m_state->seen) {
        if (s.path == path)
            out.push_back(s);
    }
    return out;
}

// Counts every method on that path. A request is recorded before its handler runs, so one that is
// still stalled already counts, which tests use to know that it has arrived.
int HttpsPeer::hits(const std::string &path) const
{
    return int(seen(path).size());
}

// The flag is never reset, so after one release() every later call returns at once.
void HttpsPeer::stall()
{
    std::unique_lock lock(m_state->mutex);
    // Bounded so a forgotten release cannot hang the suite.
    m_state->cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_state->released; });
}

void HttpsPeer::release()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->cv.notify_all();
}

void HttpsPeer::stream(httplib::Response &response, std::vector<std::string> chunks,
                       bool holdOpen, HttpsPeer *peer)
{
    response.status = 200;
    response.set_chunked_content_provider(
        "text/event-stream",
        [chunks = std::move(chunks), holdOpen, peer](size_t, httplib::DataSink &sink) {
            // A failed write means the client has gone; returning false ends the response.
            for (const std::string &chunk : chunks) {
                if (!sink.write(chunk.data(), chunk.size()))
                    return false;
                // Separate chunks reach the client as separate reads most of the time.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (holdOpen && peer)
                peer->stall();
            sink.done();
            return true;
        });
}

} // namespace selvaro::test
