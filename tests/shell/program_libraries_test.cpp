// The application as the program loads it: data/libselvaro_app.so opened at run time, the
// desk module it loads itself once the first frame is on screen, and a sign-in through both
// against the local back end. Nothing of the application is linked into this test.
#include "app_entry.h"
#include "channel/method_channel.h"
#include "channel/method_dispatcher.h"
#include "host_stand_in.h"
#include "memory_vault.h"
#include "support/backend_process.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace selvaro {
namespace {

// Whether a library whose file name contains `name` is mapped into this process.
bool mapped(const char *name)
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

TEST(ProgramLibraries, TheDeskComesAfterTheFirstFrameAndSignsIn)
{
    test::BackendProcess backend;
    QString error;
    ASSERT_TRUE(backend.start(&error)) << error.toStdString();
    backend.applyEnvironment();

    QLibrary library(QStringLiteral(SELVARO_APP_LIBRARY));
    const auto create = reinterpret_cast<AppEntryFunction>(library.resolve(kAppEntrySymbol));
    ASSERT_TRUE(create) << library.errorString().toStdString();

    test::HostStandIn host;
    test::MemoryVault &vault = host.vault;
    QWidget &window = host.window;
    QWidget *root = create(&host.startup);
    ASSERT_TRUE(root);
    host.layout->addWidget(root);

    // The sign-in screen is built without the desk module and without Qt Charts.
    EXPECT_TRUE(window.findChild<QWidget *>(u"loginScreen"_s));
    EXPECT_FALSE(mapped("libselvaro_desk.so"));
    EXPECT_FALSE(mapped("libQt6Charts.so"));

    window.resize(1280, 720);
    window.show();
    // After the first frame: the module, then the vault read of the restore.
    ASSERT_TRUE(test::waitUntil([&] { return vault.reads == 1; }, 10s));
    EXPECT_TRUE(mapped("libselvaro_desk.so"));
    EXPECT_TRUE(mapped("libQt6Charts.so"));
    auto *email = window.findChild<QLineEdit *>(u"loginEmail"_s);
    ASSERT_TRUE(email);

    email->setText(backend.email());
    window.findChild<QLineEdit *>(u"loginPassword"_s)->setText(backend.password());
    window.findChild<QPushButton *>(u"loginSubmit"_s)->click();
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.findChild<QWidget *>(u"workspaceScreen"_s) != nullptr; }, 30s));
    EXPECT_FALSE(vault.stored.has_value());
}

} // namespace
} // namespace selvaro
