/*
 * Creates the key and certificate files for serving TLS on the local machine. ensureTlsFiles makes
 * two P-256 key pairs, lets makeCert build a self-signed authority and then a server certificate
 * signed by that authority's key, and writes the results as PEM files. The authority must come
 * first, because the server certificate takes its issuer name, key identifier and signature from
 * it. Smart pointers own the keys and certificates, so the early returns release them.
 */
#include "tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace selvaro::backend {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr makeKey()
{
    return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
}

// The issuer goes into the context because the authority key identifier is read from it; a
// self-signed certificate passes itself. X509_add_ext stores a copy, so the extension made here is
// freed whether or not adding it worked.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer and issuerKey make the certificate self-signed: it becomes its own signer and is
// signed with its own key. Returns null when an extension or the signature fails.
CertPtr makeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey,
                 bool ca, long serial)
{
    CertPtr cert(X509_new(), X509_free);
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past lets a client whose clock runs slightly behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 825);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Selvaro local back end"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (ca) {
        ok &= addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok &= addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The hash is computed from the public key, so the key has to be set before this. The
        // server certificate's authority key identifier later refers to this value.
        ok &= addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok &= addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok &= addExtension(cert.get(), signer, NID_key_usage,
                           "critical,digitalSignature,keyEncipherment");
        ok &= addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok &= addExtension(cert.get(), signer, NID_subject_alt_name,
                           "DNS:localhost,IP:127.0.0.1");
        ok &= addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers the names, dates and extensions set above.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return CertPtr(nullptr, X509_free);
    return cert;
}

bool writeCert(const std::string &path, X509 *cert)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
    return ok;
}

bool writeKey(const std::string &path, EVP_PKEY *key)
{
    // With this mask a new file gets mode 0600 from the moment it exists. The mask belongs to the
    // whole process, so it is restored right after the open.
    const mode_t old = umask(077);
    FILE *f = std::fopen(path.c_str(), "wb");
    umask(old);
    if (!f)
        return false;
    const bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(f);
    return ok;
}

} // namespace

bool ensureTlsFiles(const std::string &dir, TlsFiles *files, std::string *error)
{
    namespace fs = std::filesystem;
    files->caCert = dir + "/ca.pem";
    files->serverCert = dir + "/server.pem";
    files->serverKey = dir + "/server-key.pem";
    // One missing file causes all three to be made again: the authority's key is not on disk, so a
    // new server certificate cannot be signed by the old authority.
    if (fs::exists(files->caCert) && fs::exists(files->serverCert) && fs::exists(files->serverKey))
        return true;
    KeyPtr caKey = makeKey();
    KeyPtr serverKey = makeKey();
    if (!caKey || !serverKey) {
        *error = "key generation failed";
        return false;
    }
    CertPtr ca = makeCert(caKey.get(), "Selvaro local CA", nullptr, nullptr, true, 1);
    if (!ca) {
        *error = "CA certificate creation failed";
        return false;
    }
    const long serial = static_cast<long>(std::time(nullptr));
    CertPtr server = makeCert(serverKey.get(), "localhost", ca.get(), caKey.get(), false, serial);
    if (!server) {
        *error = "server certificate creation failed";
        return false;
    }
    // The CA's own key is not kept: nothing else is ever signed with it.
    if (!writeKey(files->serverKey, serverKey.get()) || !writeCert(files->serverCert, server.get())
        || !writeCert(files->caCert, ca.get())) {
        *error = "cannot write the certificate files in " + dir;
        return false;
    }
    return true;
}

} // namespace selvaro::backend
