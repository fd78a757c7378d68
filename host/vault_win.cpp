// The session vault on Windows: one generic credential of the signed-in Windows user in the
// Credential Manager, kept on this machine across log-ons. The target name is the key it is
// written, read and deleted under; the user name is only stored alongside it. The blob holds
// the secret's bytes exactly as the application sent them, without a terminating zero.
//
// The Credential Manager calls block while the system's credential service answers, so they
// run on a worker, one after another in the order they were asked for (a write and the read
// after it are never swapped); each answer comes back through the calling thread's event
// loop. The worker's copies of a secret are overwritten once they have been handed on.
#include "vault.h"

#include "worker_win.h"

#include <QString>

#include <windows.h>

#include <wincred.h>

#include <string>

namespace selvaro::host {

namespace {

using Status = CredentialStore::Status;
using Result = CredentialStore::Result;
using Done = CredentialStore::Done;

std::wstring wide(const char *latin1)
{
    return QString::fromLatin1(latin1).toStdWString();
}

Status failed(const char *what, DWORD error)
{
    qWarning("selvaro vault: %s failed (Windows error %lu)", what,
             static_cast<unsigned long>(error));
    return Status::Unavailable;
}

Result readCredential()
{
    const std::wstring target = wide(kVaultService);
    PCREDENTIALW credential = nullptr;
    Result result;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD error = GetLastError();
        result.status = error == ERROR_NOT_FOUND ? Status::NotFound : failed("read", error);
        return result;
    }
    result.status = Status::Ok;
    result.secret = QByteArray(reinterpret_cast<const char *>(credential->CredentialBlob),
                               qsizetype(credential->CredentialBlobSize));
    // The system's buffer is ours until it is freed: nothing of the secret stays behind in it.
    if (credential->CredentialBlob)
        SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return result;
}

Result writeCredential(QByteArray secret)
{
    Result result;
    if (secret.isEmpty() || secret.size() > kVaultMaxSecretBytes) {
        result.status = Status::Unavailable; // the Credential Manager would refuse it too
        wipe(secret);
        return result;
    }
    std::wstring target = wide(kVaultService);
    std::wstring user = wide(kVaultKey);
    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = nullptr;
    credential.CredentialBlobSize = DWORD(secret.size());
    // Read only; constData() keeps the bytes shared, so wipe() below reaches every copy.
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char *>(secret.constData()));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = nullptr;
    credential.UserName = user.data();
    // Replaces a credential stored earlier under the same target name; a refused write leaves
    // that one as it was.
    result.status = CredWriteW(&credential, 0) ? Status::Ok : failed("write", GetLastError());
    wipe(secret);
    return result;
}

Result deleteCredential()
{
    const std::wstring target = wide(kVaultService);
    Result result;
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        result.status = Status::Ok;
        return result;
    }
    const DWORD error = GetLastError();
    result.status = error == ERROR_NOT_FOUND ? Status::NotFound : failed("delete", error);
    return result;
}

// The answers below run even when the store is gone by then: every operation answers once.
class CredentialManagerStore final : public CredentialStore
{
public:
    void read(Done done) override
    {
        win::runThenAnswer(m_worker, &readCredential, std::move(done));
    }

    void write(const QByteArray &secret, Done done) override
    {
        // A copy of the worker's own, so overwriting it leaves the caller's bytes alone.
        QByteArray copy(secret.constData(), secret.size());
        win::runThenAnswer(
            m_worker,
            [copy = std::move(copy)]() mutable { return writeCredential(std::move(copy)); },
            [done = std::move(done)](Result result) { done(std::move(result)); });
    }

    void remove(Done done) override
    {
        win::runThenAnswer(m_worker, &deleteCredential, std::move(done));
    }

private:
    win::SerialWorker m_worker;
};

} // namespace

std::unique_ptr<CredentialStore> createPlatformCredentialStore()
{
    return std::make_unique<CredentialManagerStore>();
}

} // namespace selvaro::host
