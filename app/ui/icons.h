#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;

// Material icon glyphs. The icon font is compiled into the program's resources (see
// CMakeLists.txt), so every icon is a character drawn in the theme's colours.
namespace selvaro::ui::icons {

enum Glyph : char16_t {
    receiptLong = 0xef6e,
    medication = 0xf033,
    forum = 0xe0bf,
    accountBalance = 0xe84f,
    menuBook = 0xea19,
    analytics = 0xef3e,
    assignmentReturn = 0xe860,
    sell = 0xf05b,
    trendingUp = 0xe8e5,
    showChart = 0xe6e1,
    eco = 0xea35,
    notifications = 0xe7f4,
    notificationsActive = 0xe7f7,
    settings = 0xe8b8,
    alternateEmail = 0xe0e6,
    lock = 0xe897,
    visibility = 0xe8f4,
    visibilityOff = 0xe8f5,
    login = 0xea77,
    logout = 0xe9ba,
    lightMode = 0xe518,
    darkMode = 0xe51c,
    cloudOff = 0xe2c1,
    refresh = 0xe5d5,
    volumeUp = 0xe050,
    volumeOff = 0xe04f,
    musicNote = 0xe405,
    graphicEq = 0xe1b8,
    supportAgent = 0xf0e2,
    flag = 0xe153,
    close = 0xe5cd,
    shield = 0xe9e0,
    inbox = 0xe156,
    check = 0xe5ca,
    store = 0xe8d1,
    localPharmacy = 0xe550,
    hourglass = 0xe88b, // hourglass_empty
    // The order desk.
    search = 0xe8b6,
    swapVert = 0xe8d5,
    filterList = 0xe152,
    expandMore = 0xe5cf,
    bolt = 0xea0b,
    inventory2 = 0xe1a1,
    checkCircle = 0xe86c,
    receipt = 0xe8b0,
    print = 0xe8ad,
    documentScanner = 0xe5fa,
    zoomIn = 0xe8ff,
    zoomOut = 0xe900,
    restartAlt = 0xf053,
    rotateRight = 0xe41a,
    fullscreen = 0xe5d0,
    healthAndSafety = 0xe1d5,
    priorityHigh = 0xe645,
    doneAll = 0xe877,
    notificationsNone = 0xe7f5,
    // Messages, settings and the update.
    person = 0xe7fd,
    send = 0xe163,
    upload = 0xe2c6, // file_upload
    locationOn = 0xe0c8,
    systemUpdate = 0xe62a,
    // Alerts that reach a pharmacist who is not looking.
    alarm = 0xe855,
    // The order dialogs.
    add = 0xe145,
    deleteIcon = 0xe872,
    searchOff = 0xea76,
    // The library and commerce.
    arrowForward = 0xe5c8,
    addPhoto = 0xe43e,
    addCircle = 0xe147,
    // The stock list and editor.
    edit = 0xe3c9,
    publish = 0xe255,
    brokenImage = 0xe3ad,
    verified = 0xef76,
    barcodeScanner = 0xf206, // qr_code_scanner
    cloudUpload = 0xe2c3,
};

// Registers the icon font when it is not yet; true once it is registered.
bool available();
// Whether the icon font has been registered (by available(), font() or icon()); registers
// nothing. Start-up registers it right after the first frame, like the bold face.
bool loaded();
QFont font(int pixelSize);
QString text(Glyph glyph);
// A rendered icon, in the given colour, for buttons.
QIcon icon(Glyph glyph, const QColor &color, int pixelSize = 22);
// Turns a label into an icon label.
void setGlyph(QLabel *label, Glyph glyph, int pixelSize, const QColor &color);

} // namespace selvaro::ui::icons
