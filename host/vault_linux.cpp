// The session vault on Linux: one item in the user's Secret Service (gnome-keyring, KWallet's
// Secret Service, ...) reached through QtKeychain, with a few questions of our own asked over
// D-Bus. Every step waits without blocking: D-Bus calls are sent asynchronously and the
// QtKeychain jobs report back through the event loop, so the window keeps painting and
// answering while the Secret Service takes its time.
//
// The secret is handed to QtKeychain as binary data. Its text mode passes the secret on as a
// C string, which would silently cut a secret at its first zero byte; binary data keeps the
// bytes exactly as the application sent them. QtKeychain files the two modes as different
// items (the attribute "type"), and its read looks for a text item first, so a write removes
// any text item left under our name: otherwise a later read would answer that stale secret.
//
// A session without any Secret Service (none running and none that the bus can start, or no
// session bus at all) is a desktop without a keyring, not a fault: the store answers Missing
// and the channel reads that as nothing stored.
#include "vault.h"

#include <QCoroDBus>
#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QStringList>

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

namespace selvaro::host {

namespace {

using Status = CredentialStore::Status;
using Result = CredentialStore::Result;
using Done = CredentialStore::Done;

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// One method call on the session bus, answered later; an error message when there is no bus.
QCoro::Task<QDBusMessage> callSessionBus(QDBusMessage call)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDBusMessage noBus = call.createErrorReply(QDBusError::Disconnected,
                                                   QStringLiteral("no session bus"));
        co_return noBus;
    }
    const QDBusPendingCall pending = bus.asyncCall(call);
    QDBusMessage reply = co_await pending;
    co_return reply;
}

bool isReply(const QDBusMessage &reply, int arguments)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == arguments;
}

// Whether a Secret Service runs on the session bus or the bus can start one.
QCoro::Task<bool> secretServiceOnTheBus()
{
    auto busCall = [](const char *method) {
        return QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
    };
    QDBusMessage hasOwner = busCall("NameHasOwner");
    hasOwner << kSecretsName;
    const QDBusMessage owned = co_await callSessionBus(hasOwner);
    if (isReply(owned, 1) && owned.arguments().constFirst().toBool())
        co_return true;
    const QDBusMessage activatable = co_await callSessionBus(busCall("ListActivatableNames"));
    co_return isReply(activatable, 1)
        && activatable.arguments().constFirst().toStringList().contains(kSecretsName);
}

// What the Secret Service holds under our name (and, when given, QtKeychain's mode). Asked
// directly: QtKeychain reports an item it found but could not unlock (the keyring is locked
// and no prompt can be shown) as "not found", and a delete it could not carry out as done.
struct Holding {
    bool known = false; // the search itself answered
    QList<QDBusObjectPath> unlocked;
    QList<QDBusObjectPath> locked;
    bool nothing() const { return known && unlocked.isEmpty() && locked.isEmpty(); }
};

QCoro::Task<Holding> holdingUnderOurName(QString type = {})
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // The attributes QtKeychain files its items under.
    QMap<QString, QString> attributes{{QStringLiteral("user"), QLatin1String(kVaultKey)},
                                      {QStringLiteral("server"), QLatin1String(kVaultService)}};
    if (!type.isEmpty())
        attributes.insert(QStringLiteral("type"), type);
    QDBusMessage search = QDBusMessage::createMethodCall(
        kSecretsName, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = co_await callSessionBus(search);
    Holding holding;
    if (!isReply(reply, 2))
        co_return holding;
    holding.known = true;
    holding.unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    holding.locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    co_return holding;
}

// Deletes one unlocked item; an item whose deletion would need a prompt is not deleted.
QCoro::Task<bool> deleteItem(QDBusObjectPath item)
{
    const QDBusMessage remove = QDBusMessage::createMethodCall(
        kSecretsName, item.path(), QStringLiteral("org.freedesktop.Secret.Item"),
        QStringLiteral("Delete"));
    const QDBusMessage reply = co_await callSessionBus(remove);
    co_return isReply(reply, 1)
        && qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path() == QLatin1String("/");
}

// Removes the items QtKeychain's other modes filed under our name.
QCoro::Task<bool> removeItemsOfOtherModes()
{
    for (const char *type : {"plaintext", "map"}) {
        const Holding holding = co_await holdingUnderOurName(QLatin1String(type));
        if (!holding.known || !holding.locked.isEmpty())
            co_return false;
        for (const QDBusObjectPath &item : holding.unlocked) {
            const bool deleted = co_await deleteItem(item);
            if (!deleted)
                co_return false;
        }
    }
    co_return true;
}

// A QtKeychain job on our one item, deleted once the flow that runs it is done with it.
template<typename Job>
struct OwnedJob {
    OwnedJob() : job(new Job(QLatin1String(kVaultService)))
    {
        job->setAutoDelete(false);
        job->setKey(QLatin1String(kVaultKey));
    }
    ~OwnedJob() { job->deleteLater(); }
    OwnedJob(const OwnedJob &) = delete;
    OwnedJob &operator=(const OwnedJob &) = delete;
    Job *operator->() const { return job; }
    Job *job;
};

// co_await finished(job): starts the job and resumes once it has finished.
struct JobFinished {
    QKeychain::Job *job;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(job, &QKeychain::Job::finished, job, [handle] { handle.resume(); },
                         Qt::SingleShotConnection);
        job->start();
    }
    void await_resume() const noexcept {}
};

template<typename Job>
JobFinished finished(const OwnedJob<Job> &owned)
{
    return JobFinished{owned.job};
}

Status failed(const QKeychain::Job &job, const char *what)
{
    qWarning("selvaro vault: %s failed: %s", what, qPrintable(job.errorString()));
    return Status::Unavailable;
}

// QtKeychain said the item is not there (or, for a delete, that it is gone). Only trust that
// when the Secret Service itself holds nothing under our name.
QCoro::Task<Status> absentUnlessHeld(Status absent, const char *stillHeldWarning)
{
    const Holding holding = co_await holdingUnderOurName();
    if (holding.nothing())
        co_return absent;
    qWarning("%s", stillHeldWarning);
    co_return Status::Unavailable;
}

// The flows below touch nothing of the store: it may be gone before they end. Each answers
// exactly once.

QCoro::Task<void> readFlow(Done done)
{
    Result result;
    const bool serviceThere = co_await secretServiceOnTheBus();
    if (!serviceThere) {
        result.status = Status::Missing;
        done(std::move(result));
        co_return;
    }
    OwnedJob<QKeychain::ReadPasswordJob> job;
    co_await finished(job);
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = Status::Ok;
        result.secret = job->binaryData();
        break;
    case QKeychain::EntryNotFound:
        result.status = co_await absentUnlessHeld(
            Status::NotFound, "selvaro vault: the stored session cannot be reached (keyring locked?)");
        break;
    default:
        result.status = failed(*job.job, "read");
        break;
    }
    done(std::move(result));
}

QCoro::Task<void> writeFlow(QByteArray secret, Done done)
{
    Result result;
    const bool serviceThere = co_await secretServiceOnTheBus();
    if (!serviceThere) {
        qWarning("selvaro vault: no Secret Service on the session bus; the session is not kept");
        result.status = Status::Missing;
        done(std::move(result));
        co_return;
    }
    OwnedJob<QKeychain::WritePasswordJob> job;
    job->setBinaryData(secret);
    co_await finished(job);
    if (job->error() != QKeychain::NoError) {
        result.status = failed(*job.job, "write");
    } else {
        const bool othersRemoved = co_await removeItemsOfOtherModes();
        if (othersRemoved) {
            result.status = Status::Ok;
        } else {
            qWarning("selvaro vault: an older copy of the session could not be removed");
            result.status = Status::Unavailable;
        }
    }
    done(std::move(result));
}

QCoro::Task<void> removeFlow(Done done)
{
    Result result;
    const bool serviceThere = co_await secretServiceOnTheBus();
    if (!serviceThere) {
        result.status = Status::Missing;
        done(std::move(result));
        co_return;
    }
    OwnedJob<QKeychain::DeletePasswordJob> job;
    co_await finished(job);
    switch (job->error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        result.status = co_await absentUnlessHeld(
            Status::Ok, "selvaro vault: the stored session could not be deleted (keyring locked?)");
        break;
    default:
        result.status = failed(*job.job, "delete");
        break;
    }
    done(std::move(result));
}

class SecretServiceStore final : public CredentialStore
{
public:
    void read(Done done) override { readFlow(std::move(done)); }
    void write(const QByteArray &secret, Done done) override { writeFlow(secret, std::move(done)); }
    void remove(Done done) override { removeFlow(std::move(done)); }
};

} // namespace

std::unique_ptr<CredentialStore> createPlatformCredentialStore()
{
    return std::make_unique<SecretServiceStore>();
}

} // namespace selvaro::host
