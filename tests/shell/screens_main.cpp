// Renders every screen of the tour offscreen against the local back end's demo data, in light
// and dark, to PNG files for review by eye:
//   selvaro_screens OUTPUT_DIR
#include "common/fonts.h"
#include "screen_tour.h"
#include "support/event_loop.h"
#include "ui/icons.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

using namespace selvaro;
using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Both faces and the icon font at once: the pictures show the frames after start-up.
    registerFonts();
    ui::icons::available();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + u"/screens"_s;
    QDir().mkpath(out);

    int unwritten = 0;
    const int failures = test::runScreenTour([&](QWidget *widget, const QString &name) {
        test::spin(std::chrono::milliseconds(350)); // layouts, the theme's fade and paints settle
        const QString path = QDir(out).filePath(name + u".png"_s);
        if (!widget->grab().save(path)) {
            std::fprintf(stderr, "screens: cannot write %s\n", qPrintable(path));
            ++unwritten;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    });
    std::printf("screens: %d failure(s)\n", failures + unwritten);
    return failures + unwritten == 0 ? 0 : 1;
}
