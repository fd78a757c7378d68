#include "stand_in_program.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace selvaro::test {

using namespace Qt::Literals::StringLiterals;

void writeStandInProgram(const QString &folder, const QString &marker, const QString &name)
{
    QDir().mkpath(folder + u"/bin"_s);
    QFile file(folder + u"/bin/selvaro_pharmacy"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString quotedMarker = marker;
    quotedMarker.replace(u"'"_s, u"'\\''"_s);
    file.write(
        (u"#!/bin/sh\necho "_s + name + u" \"$0\" > '"_s + quotedMarker + u"'\n"_s).toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

qint64 endedProcessId()
{
    QProcess p;
    p.start(u"true"_s, {});
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace selvaro::test
