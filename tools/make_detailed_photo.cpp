// Writes a detailed 4000 x 3000 JPEG of under 4 MiB: random flat 8-pixel blocks, which a JPEG
// stores cheaply but which stay full of detail once shrunk (the compressor then needs its
// smallest attempt).
#include "photo_fixtures.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: selvaro_make_detailed_photo OUTPUT.jpg\n");
        return 2;
    }
    const QByteArray jpeg =
        selvaro::test::encode(selvaro::test::blockNoise(4000, 3000, 8, 11), "jpeg", 95);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (jpeg.isEmpty() || jpeg.size() > 4 * 1024 * 1024 || !out.open(QIODevice::WriteOnly) ||
        out.write(jpeg) != jpeg.size())
        return 1;
    return 0;
}
