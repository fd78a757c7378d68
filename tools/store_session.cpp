// Stores a session text in the session vault of this machine's user, the way the program
// does when the pharmacist signs in, so the installed program can be started signed in
// (scripts/test-windows):
//   selvaro_store_session TEXT
// Exit code 0 when the vault took it.
#include "vault.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2 || arguments.at(1).isEmpty()) {
        std::fprintf(stderr, "usage: selvaro_store_session TEXT\n");
        return 2;
    }
    const auto vault = selvaro::host::createPlatformCredentialStore();
    int exitCode = 1;
    vault->write(arguments.at(1).toUtf8(), [&exitCode](selvaro::host::CredentialStore::Result result) {
        exitCode = result.status == selvaro::host::CredentialStore::Status::Ok ? 0 : 1;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (exitCode != 0)
        std::fprintf(stderr, "selvaro_store_session: the vault refused the session\n");
    return exitCode;
}
