# Deployment settings: compiled into a generated header, each overridable at run time by the
# environment variable of the same name (see app/common/deployment_settings.h).
set(SELVARO_BACKEND_URL "https://pharmacy-api.selvaro.example/desktopPharmacyApi"
    CACHE STRING "Pharmacy back end base address (ends in /desktopPharmacyApi)")
set(SELVARO_IDENTITY_URL "https://identity.selvaro.example"
    CACHE STRING "Identity toolkit base address (/v1/accounts:... is appended)")
set(SELVARO_TOKEN_URL "https://securetoken.selvaro.example"
    CACHE STRING "Secure token service base address (/v1/token is appended)")
set(SELVARO_API_KEY "AIzaSyDemoKeyForSelvaroPharmacyPlacehldr"
    CACHE STRING "Web API key of the identity service")
set(SELVARO_STORAGE_HOST "storage.selvaro.example"
    CACHE STRING "Download host of the photo storage")
set(SELVARO_STORAGE_DOWNLOAD_HOST "storage-download.selvaro.example"
    CACHE STRING "Plain download host of the storage (paths /<bucket>/... or /download/storage/v1/b/<bucket>/...)")
set(SELVARO_STORAGE_BUCKET "selvaro-pharmacy.example"
    CACHE STRING "Storage bucket of product photos and installers")
set(SELVARO_TRUSTED_UPDATE_HOSTS "storage.selvaro.example,downloads.selvaro.example"
    CACHE STRING "Comma-separated hosts an installer may be downloaded from")
set(SELVARO_SIGNUP_URL "https://selvaro.example/pharmacy/signup"
    CACHE STRING "Pharmacy sign-up page")
set(SELVARO_SUPPORT_URL "https://selvaro.example/support"
    CACHE STRING "Support chat link")
set(SELVARO_DOWNLOAD_URL "https://selvaro.example/pharmacy/download"
    CACHE STRING "Download page of the desktop client")
set(SELVARO_CA_FILE ""
    CACHE STRING "Extra CA certificate to trust (empty: the system's store only)")

# The version, from the project's: "1.5.11" is the release, 20 its build number, and
# "1.5.11+20" the text the program shows and reports.
if(NOT PROJECT_VERSION_TWEAK MATCHES "^[0-9]+$")
    message(FATAL_ERROR "The project version needs four numbers (major.minor.patch.build)")
endif()
set(SELVARO_PROGRAM_NAME "Selvaro Pharmacy")
set(SELVARO_VERSION_NUMBER "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(SELVARO_BUILD_NUMBER "${PROJECT_VERSION_TWEAK}")
set(SELVARO_VERSION_TEXT "${SELVARO_VERSION_NUMBER}+${SELVARO_BUILD_NUMBER}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
    ${CMAKE_BINARY_DIR}/generated/selvaro/build_settings.h @ONLY)
