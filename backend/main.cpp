// Placeholder until the local back end lands: answers "health" over plain HTTP on loopback.
#include <httplib.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    int port = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--port")
            port = std::stoi(argv[i + 1]);
    }
    httplib::Server server;
    server.Get("/desktopPharmacyApi/v1/health", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"ok":true})", "application/json");
    });
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        return 1;
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
