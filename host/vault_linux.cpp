// The session vault on Linux: one item in the user's Secret Service (gnome-keyring, KWallet's
// Secret Service, ...) reached through QtKeychain.
//
// The secret is handed to QtKeychain as binary data. Its text mode passes the secret on as a
// C string, which would silently cut a secret at its first zero byte; binary data keeps the
// bytes exactly as the application sent them.
#include "vault.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

#include <qt6keychain/keychain.h>

namespace selvaro::host {

namespace {

// What the Secret Service holds under our name, asked directly over D-Bus. QtKeychain reports
// an item it found but could not unlock (the keyring is locked and no prompt can be shown) as
// "not found", and a delete it could not carry out as done; both would tell the application
// that nothing is stored while the session is in fact still there.
enum class Holding { Nothing, Unlocked, Locked, Unknown };

Holding holdingUnderOurName()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                           QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"),
                           QDBusConnection::sessionBus());
    service.setTimeout(5000);
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The attributes QtKeychain files its items under.
    const QMap<QString, QString> attributes{{QStringLiteral("user"), QLatin1String(kVaultKey)},
                                            {QStringLiteral("server"), QLatin1String(kVaultService)}};
    const QDBusMessage reply = service.call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return Holding::Unknown;
    const auto count = [](const QVariant &value) {
        return qdbus_cast<QList<QDBusObjectPath>>(value).size();
    };
    if (count(reply.arguments().at(1)) > 0)
        return Holding::Locked;
    return count(reply.arguments().at(0)) > 0 ? Holding::Unlocked : Holding::Nothing;
}

using Status = CredentialStore::Status;

// A QtKeychain job on our one item, deleting itself once it has finished.
template <typename Job>
Job *jobOnOurItem()
{
    auto *job = new Job(QLatin1String(kVaultService));
    job->setAutoDelete(true);
    job->setKey(QLatin1String(kVaultKey));
    return job;
}

// QtKeychain said the item is not there (or, for a delete, that it is gone). Only trust that
// when the Secret Service itself holds nothing under our name.
Status absentUnlessHeld(Status absent, const char *stillHeldWarning)
{
    if (holdingUnderOurName() == Holding::Nothing)
        return absent;
    qWarning("%s", stillHeldWarning);
    return Status::Unavailable;
}

Status failed(const QKeychain::Job &job, const char *what)
{
    qWarning("selvaro vault: %s failed: %s", what, qPrintable(job.errorString()));
    return Status::Unavailable;
}

class SecretServiceStore final : public CredentialStore
{
public:
    void read(Done done) override
    {
        auto *job = jobOnOurItem<QKeychain::ReadPasswordJob>();
        connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
            Result result;
            switch (job->error()) {
            case QKeychain::NoError:
                result.status = Status::Ok;
                result.secret = job->binaryData();
                break;
            case QKeychain::EntryNotFound:
                result.status = absentUnlessHeld(
                    Status::NotFound, "selvaro vault: the stored session cannot be reached (keyring locked?)");
                break;
            default:
                result.status = failed(*job, "read");
                break;
            }
            done(std::move(result));
        });
        job->start();
    }

    void write(const QByteArray &secret, Done done) override
    {
        auto *job = jobOnOurItem<QKeychain::WritePasswordJob>();
        job->setBinaryData(secret);
        connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
            Result result;
            result.status = job->error() == QKeychain::NoError ? Status::Ok : failed(*job, "write");
            done(std::move(result));
        });
        job->start();
    }

    void remove(Done done) override
    {
        auto *job = jobOnOurItem<QKeychain::DeletePasswordJob>();
        connect(job, &QKeychain::Job::finished, this, [job, done = std::move(done)] {
            Result result;
            switch (job->error()) {
            case QKeychain::NoError:
            case QKeychain::EntryNotFound:
                result.status = absentUnlessHeld(
                    Status::Ok, "selvaro vault: the stored session could not be deleted (keyring locked?)");
                break;
            default:
                result.status = failed(*job, "delete");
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
