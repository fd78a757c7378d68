#pragma once

// Reads printed PDFs back with poppler's command-line tools (scripts/setup installs them).
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QRectF>
#include <QTemporaryFile>
#include <QXmlStreamReader>

namespace selvaro::test {

// Runs a poppler tool on the bytes; its standard output, or an empty text when it failed.
inline QString popplerOutput(const QString &tool, const QByteArray &pdf,
                             const QStringList &arguments = {})
{
    QTemporaryFile file(QStringLiteral("selvaro-XXXXXX.pdf"));
    if (!file.open())
        return {};
    file.write(pdf);
    file.flush();
    QProcess process;
    process.start(tool,
                  QStringList(arguments)
                      << file.fileName()
                      << (tool == u"pdftotext" ? QStringList{QStringLiteral("-")} : QStringList{}));
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text as a reader finds it: Arabic presentation forms folded to their letters, the
// direction marks pdftotext adds, every blank (pdftotext guesses word gaps in joined Arabic
// script), every colon (a neutral that pdftotext places by its own reading of mixed Latin
// and Arabic runs) and the Arabic vowel marks (which it emits after the following letter)
// removed. Compare with squeezed() texts.
inline bool dropped(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || c == u':' || (u >= 0x200E && u <= 0x200F) ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
           (u >= 0x064B && u <= 0x065F) || u == 0x0670;
}

inline QString readingText(const QByteArray &pdf)
{
    const QString raw =
        popplerOutput(QStringLiteral("pdftotext"), pdf).normalized(QString::NormalizationForm_KC);
    QString out;
    for (QChar c : raw) {
        if (!dropped(c))
            out += c;
    }
    return out;
}

inline QString squeezed(QString text)
{
    QString out;
    for (QChar c : text) {
        if (!dropped(c))
            out += c;
    }
    return out;
}

// Every page of the PDF with its size and the box of each word on it, in points from the
// page's top left corner (pdftotext -bbox).
struct PdfWord {
    QRectF box;
    QString text;
};
struct PdfPage {
    QSizeF size;
    QList<PdfWord> words;
};

inline QList<PdfPage> pdfPages(const QByteArray &pdf)
{
    QXmlStreamReader xml(popplerOutput(QStringLiteral("pdftotext"), pdf,
                                       {QStringLiteral("-bbox")}));
    QList<PdfPage> pages;
    const auto number = [&](const char *name) {
        return xml.attributes().value(QLatin1StringView(name)).toDouble();
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            pages.append({QSizeF(number("width"), number("height")), {}});
        } else if (xml.name() == u"word" && !pages.isEmpty()) {
            const QRectF box(QPointF(number("xMin"), number("yMin")),
                             QPointF(number("xMax"), number("yMax")));
            pages.last().words.append({box, xml.readElementText()});
        }
    }
    return pages;
}

} // namespace selvaro::test
