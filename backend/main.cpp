// selvaro_backend: the local stand-in for the pharmacy service and its identity service.
#include "service.h"

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

using selvaro::backend::Options;
using selvaro::backend::Service;

namespace {

#define BUILD_NUMBER_TEXT_OF(number) #number
#define BUILD_NUMBER_TEXT(number) BUILD_NUMBER_TEXT_OF(number)

const char *usage = R"(Usage: selvaro_backend [options]

Serves, over HTTPS on 127.0.0.1 only, the identity service (sign-in, token renewal,
password-reset mail), the pharmacy service under /desktopPharmacyApi/v1/, photo storage,
the release manifest and an admin path for tests. On start it writes DIR/connection.json
(owner-only) and prints the same JSON on standard output when that is a terminal.

Options:
  --data-dir DIR               database, certificates, uploads (default ./selvaro-data)
  --port N                     port on 127.0.0.1; 0 picks a free port (default 0)
  --seed demo|empty            data of a new data folder (default demo); an existing
                               folder is never re-seeded
  --simulate                   run the patient simulator (orders, messages, answers)
  --simulate-seconds S         pace of the simulator: one round every S seconds (default 20)
  --heartbeat-seconds S        event-stream heartbeat interval (default 15)
  --token-lifetime-seconds S   lifetime of ID tokens (default 3600)
  --stream-rotate-seconds S    send "rotate" and end each stream after S seconds (0 = never)
  --api-key KEY                Web API key to accept (default: generated once, kept)
  --reads-per-minute N         reads allowed per account and minute before 429 (0 = off, 1200)
  --actions-per-minute N       actions allowed per account and minute before 429 (0 = off, 240)
  --sign-in-tries N            failed sign-ins before a 5-minute pause (0 = off, default 10)
  --sign-ins-per-address N     sign-in attempts per client address and 10 seconds before
                               429 (0 = off, default 60)
  --sign-ins-total N           sign-in attempts in all per 10 seconds before 429 (0 = off,
                               default 150)
  --page-size N                rows per list page (default 25)
  --threads N                  worker threads that answer requests (default 160); idle
                               connections and event streams hold none
  --streams-per-account N      open event streams per account before 429 (default 20)
  --streams-total N            open event streams in all before 429 (default 200)
  --idle-seconds S             time-out of TLS handshakes, request heads, pauses within a
                               body and kept-alive connections (default 5)
  --slow-per-address N         requests of one client address still arriving at once
                               (default 256); one more is refused
  --slow-per-account N         request bodies of one account still arriving at once
                               (default 16); one more is refused with 429
  --storage-host HOST          host name written into download addresses (default localhost)
  --bucket NAME                storage bucket (default selvaro-pharmacy.appspot.com)
  --release-version V          version of the published release (default )" SELVARO_VERSION_NUMBER R"()
  --release-build N            its build number (default )" BUILD_NUMBER_TEXT(SELVARO_BUILD_NUMBER) R"()
  --release-notes TEXT         its release notes
  --installer FILE             file served as the release's installer (default: generated)
  --quiet                      no diagnostics on standard error
  --help                       this text
)";

bool number(const char *text, double *out)
{
    char *end = nullptr;
    *out = std::strtod(text, &end);
    return end && *end == '\0';
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    o.dataDir = "selvaro-data";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "selvaro_backend: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto integer = [&]() {
            const char *v = value();
            double d = 0;
            if (!number(v, &d) || d < 0) {
                std::fprintf(stderr, "selvaro_backend: %s wants a non-negative number\n", arg.c_str());
                std::exit(2);
            }
            return static_cast<int>(d);
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--data-dir") {
            o.dataDir = value();
        } else if (arg == "--port") {
            o.port = integer();
        } else if (arg == "--seed") {
            o.seed = value();
            if (o.seed != "demo" && o.seed != "empty") {
                std::fprintf(stderr, "selvaro_backend: --seed is demo or empty\n");
                return 2;
            }
        } else if (arg == "--simulate") {
            o.simulate = true;
        } else if (arg == "--simulate-seconds") {
            double d = 0;
            if (!number(value(), &d) || d <= 0) {
                std::fprintf(stderr, "selvaro_backend: --simulate-seconds wants a positive number\n");
                return 2;
            }
            o.simulateSeconds = d;
        } else if (arg == "--heartbeat-seconds") {
            o.heartbeatSeconds = std::max(1, integer());
        } else if (arg == "--token-lifetime-seconds") {
            o.tokenLifetimeSeconds = std::max(1, integer());
        } else if (arg == "--stream-rotate-seconds") {
            o.streamRotateSeconds = integer();
        } else if (arg == "--api-key") {
            o.apiKey = value();
        } else if (arg == "--reads-per-minute") {
            o.readsPerMinute = integer();
        } else if (arg == "--actions-per-minute") {
            o.actionsPerMinute = integer();
        } else if (arg == "--sign-in-tries") {
            o.signInTries = integer();
        } else if (arg == "--sign-ins-per-address") {
            o.signInsPerAddress = std::max(0, integer());
        } else if (arg == "--sign-ins-total") {
            o.signInsTotal = std::max(0, integer());
        } else if (arg == "--page-size") {
            o.pageSize = std::clamp(integer(), 1, 500);
        } else if (arg == "--threads") {
            o.threads = std::clamp(integer(), 8, 2000);
        } else if (arg == "--streams-per-account") {
            o.streamsPerAccount = std::max(1, integer());
        } else if (arg == "--streams-total") {
            o.streamsTotal = std::max(1, integer());
        } else if (arg == "--idle-seconds") {
            o.idleSeconds = std::clamp(integer(), 1, 300);
        } else if (arg == "--slow-per-address") {
            o.slowPerAddress = std::max(1, integer());
        } else if (arg == "--slow-per-account") {
            o.slowPerAccount = std::max(1, integer());
        } else if (arg == "--storage-host") {
            o.storageHost = value();
        } else if (arg == "--bucket") {
            o.bucket = value();
        } else if (arg == "--release-version") {
            o.releaseVersion = value();
        } else if (arg == "--release-build") {
            o.releaseBuild = integer();
        } else if (arg == "--release-notes") {
            o.releaseNotes = value();
        } else if (arg == "--installer") {
            o.installerFile = value();
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            std::fprintf(stderr, "selvaro_backend: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Waiting connections cost a descriptor each, not a thread: allow as many as the hard limit.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // SIGINT and SIGTERM are taken by one thread with sigwait, blocked everywhere else, so the
    // stop runs as ordinary code rather than inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    Service service(o);
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "selvaro_backend: %s\n", error.c_str());
        return 1;
    }
    std::thread signals([&service, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (signal != SIGUSR2)
            service.stop();
    });
    service.run();
    service.stop();
    // Wake the signal thread if the server ended for another reason.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    service.db.close();
    return 0;
}
