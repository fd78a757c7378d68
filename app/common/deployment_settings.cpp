/*
 * Builds the settings from compiled-in constants, optionally overridden by environment variables.
 * Both factories go through read(), where a flag decides how each value is picked; hosts are then
 * lower-cased and base addresses lose their trailing slashes. The shared instance is made from the
 * environment variant.
 */
#include "common/deployment_settings.h"

#include <selvaro/build_settings.h>

#include <QtGlobal>

namespace selvaro {
namespace {

// Since empty counts as unset, a variable can replace a built-in value but cannot blank it.
QString fromEnv(const char *name, const char *fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

QStringList hostList(const QString &text)
{
    QStringList hosts;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        // Splitting drops empty parts, but a part made only of spaces survives until it is
        // trimmed: "A, ,b" gives "a" and "b".
        const QString host = part.trimmed().toLower();
        if (!host.isEmpty())
            hosts.append(host);
    }
    return hosts;
}

DeploymentSettings read(bool useEnvironment)
{
    auto pick = [useEnvironment](const char *name, const char *builtIn) {
        return useEnvironment ? fromEnv(name, builtIn) : QString::fromUtf8(builtIn);
    };
    DeploymentSettings s;
    s.backendUrl = pick("SELVARO_BACKEND_URL", build::backendUrl);
    s.identityUrl = pick("SELVARO_IDENTITY_URL", build::identityUrl);
    s.tokenUrl = pick("SELVARO_TOKEN_URL", build::tokenUrl);
    s.apiKey = pick("SELVARO_API_KEY", build::apiKey);
    s.storageHost = pick("SELVARO_STORAGE_HOST", build::storageHost).toLower();
    s.storageDownloadHost = pick("SELVARO_STORAGE_DOWNLOAD_HOST", build::storageDownloadHost).toLower();
    s.storageBucket = pick("SELVARO_STORAGE_BUCKET", build::storageBucket);
    s.trustedUpdateHosts = hostList(pick("SELVARO_TRUSTED_UPDATE_HOSTS", build::trustedUpdateHosts));
    s.signupUrl = pick("SELVARO_SIGNUP_URL", build::signupUrl);
    s.supportUrl = pick("SELVARO_SUPPORT_URL", build::supportUrl);
    s.downloadUrl = pick("SELVARO_DOWNLOAD_URL", build::downloadUrl);
    s.caFile = pick("SELVARO_CA_FILE", build::caFile);
    // Base addresses are joined with "/v1/..." later; a trailing slash would double it.
    for (QString *url : {&s.backendUrl, &s.identityUrl, &s.tokenUrl}) {
        // Several trailing slashes are all removed; a text of slashes alone ends up empty, which
        // also ends the loop.
        while (url->endsWith(u'/'))
            url->chop(1);
    }
    return s;
}

} // namespace

DeploymentSettings DeploymentSettings::builtIn()
{
    return read(false);
}

DeploymentSettings DeploymentSettings::fromEnvironment()
{
    return read(true);
}

const DeploymentSettings &deploymentSettings()
{
    // Filled once, on the first call; changes to the environment after that are not seen.
    static const DeploymentSettings settings = DeploymentSettings::fromEnvironment();
    return settings;
}

QString versionText()
{
    return QString::fromUtf8(build::versionText);
}

} // namespace selvaro
