#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

namespace selvaro::host {

// Where the session credential is kept: the credential's target name and user name.
inline constexpr char kVaultService[] = "SelvaroPharmacy.Refresh.v1";
inline constexpr char kVaultKey[] = "Selvaro Firebase Session";
// The largest secret one credential may hold, in bytes.
inline constexpr qsizetype kVaultMaxSecretBytes = 2560;

// The operating system's per-user credential store, holding one secret. Every operation
// answers exactly once, later, on the thread that started it, and never blocks that thread
// while it waits; none ever ends the program.
class CredentialStore : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Ok,
        NotFound,    // nothing stored under our name
        Unavailable, // the store is locked, cannot be reached or refused the operation
        Missing,     // the system has no store at all: nothing is stored, nothing can be
    };
    struct Result {
        Status status = Status::Unavailable;
        QByteArray secret; // read only
    };
    using Done = std::function<void(Result)>;

    using QObject::QObject;

    virtual void read(Done done) = 0;
    // Replaces any secret stored earlier.
    virtual void write(const QByteArray &secret, Done done) = 0;
    virtual void remove(Done done) = 0;
};

// The store of the system the host was built for.
std::unique_ptr<CredentialStore> createPlatformCredentialStore();

// Overwrites the bytes in place, including every implicit copy that shares them.
void wipe(QByteArray &bytes);

} // namespace selvaro::host
