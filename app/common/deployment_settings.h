#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace selvaro {

// Where this build of the client talks to. Every value is compiled in from the CMake cache and
// can be replaced for a local run or a test by the environment variable of the same name
// (SELVARO_BACKEND_URL, SELVARO_IDENTITY_URL, ...). An empty variable counts as unset.
struct DeploymentSettings {
    QString backendUrl;          // ends in "/desktopPharmacyApi"
    QString identityUrl;         // "/v1/accounts:..." is appended
    QString tokenUrl;            // "/v1/token" is appended
    QString apiKey;              // the identity service's Web API key
    QString storageHost;         // download host of product photos
    QString storageDownloadHost;  // plain download host of the storage (installers)
    QString storageBucket;
    QStringList trustedUpdateHosts;  // hosts an installer may come from, on any path
    QString signupUrl;
    QString supportUrl;
    QString downloadUrl;
    QString caFile;              // extra CA certificate to trust; empty for the system store only

    // The compiled-in values, untouched by the environment.
    static DeploymentSettings builtIn();
    // builtIn() with the environment's overrides applied.
    static DeploymentSettings fromEnvironment();
};

// The one instance the program uses; read from the environment on first use.
const DeploymentSettings &deploymentSettings();

QString versionText();

} // namespace selvaro
