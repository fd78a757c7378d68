// The session vault on Linux: one item in the user's Secret Service (gnome-keyring, KWallet's
// Secret Service, ...) reached through QtKeychain.
//
// The secret is handed to QtKeychain as binary data. Its text mode passes the secret on as a
// C string, which would silently cut a secret at its first zero byte; binary data keeps the
// bytes exactly as the application sent them.
#include "vault.h"

#include <qt6keychain/keychain.h>

namespace selvaro::host {

namespace {

class SecretServiceStore final : public CredentialStore
{
public:
    void read(Done done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(QLatin1String(kVaultService));
        job->setAutoDelete(true);
        job->setKey(QLatin1String(kVaultKey));
        connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
            Result result;
            switch (job->error()) {
            case QKeychain::NoError:
                result.status = Status::Ok;
                result.secret = job->binaryData();
                break;
            case QKeychain::EntryNotFound:
                result.status = Status::NotFound;
                break;
            default:
                qWarning("selvaro vault: read failed: %s", qPrintable(job->errorString()));
                result.status = Status::Unavailable;
                break;
            }
            done(std::move(result));
        });
        job->start();
    }

    void write(const QByteArray &secret, Done done) override
    {
        auto *job = new QKeychain::WritePasswordJob(QLatin1String(kVaultService));
        job->setAutoDelete(true);
        job->setKey(QLatin1String(kVaultKey));
        job->setBinaryData(secret);
        connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
            Result result;
            result.status = job->error() == QKeychain::NoError ? Status::Ok : Status::Unavailable;
            if (result.status != Status::Ok)
                qWarning("selvaro vault: write failed: %s", qPrintable(job->errorString()));
            done(std::move(result));
        });
        job->start();
    }

    void remove(Done done) override
    {
        auto *job = new QKeychain::DeletePasswordJob(QLatin1String(kVaultService));
        job->setAutoDelete(true);
        job->setKey(QLatin1String(kVaultKey));
        connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
            Result result;
            switch (job->error()) {
            case QKeychain::NoError:
            case QKeychain::EntryNotFound:
                result.status = Status::Ok;
                break;
            default:
                qWarning("selvaro vault: delete failed: %s", qPrintable(job->errorString()));
                result.status = Status::Unavailable;
                break;
            }
            done(std::move(result));
        });
        job->start();
    }
};

} // namespace

std::unique_ptr<CredentialStore> createPlatformCredentialStore()
{
    return std::make_unique<SecretServiceStore>();
}

} // namespace selvaro::host
