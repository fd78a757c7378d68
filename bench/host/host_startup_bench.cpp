// Start-up of selvaro_pharmacy next to a minimal Qt Widgets program, measured in the same run:
// the time from process start to the first frame on screen (hyperfine, both programs end at
// their first frame) and the resident memory at that point (the peak resident set of each
// run, read back with wait4). Prints both figures and the ratios; the goal is at most 1.5x.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Program {
    const char *label;
    QString path;
    QStringList arguments;
};

// Peak resident set in KiB of one run; -1 when the run failed.
long peakResidentKiB(const Program &program)
{
    std::vector<QByteArray> storage{program.path.toLocal8Bit()};
    for (const QString &argument : program.arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

long medianResidentKiB(const Program &program, int runs)
{
    std::vector<long> values;
    for (int i = 0; i < runs; ++i) {
        const long value = peakResidentKiB(program);
        if (value < 0)
            return -1;
        values.push_back(value);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString commandLine(const Program &program)
{
    return (QStringList{program.path} + program.arguments).join(QLatin1Char(' '));
}

} // namespace

int main()
{
    const Program host{"selvaro_pharmacy", QStringLiteral(SELVARO_PHARMACY_BIN),
                       {QStringLiteral("--exit-after-first-frame")}};
    const Program minimal{"minimal label window", QStringLiteral(MINIMAL_WINDOW_BIN), {}};

    QTemporaryDir folder;
    const QString results = folder.filePath(QStringLiteral("startup.json"));
    QProcess hyperfine;
    hyperfine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hyperfine.start(QStringLiteral("hyperfine"),
                    {QStringLiteral("--shell=none"), QStringLiteral("--warmup"), QStringLiteral("3"),
                     QStringLiteral("--runs"), QStringLiteral("20"), QStringLiteral("--style"),
                     QStringLiteral("basic"), QStringLiteral("--export-json"), results,
                     commandLine(host), commandLine(minimal)});
    if (!hyperfine.waitForFinished(300000) || hyperfine.exitCode() != 0) {
        std::fprintf(stderr, "bench_host_startup: hyperfine failed (is it installed?)\n%s\n",
                     hyperfine.readAllStandardOutput().constData());
        return 1;
    }
    std::printf("%s", hyperfine.readAllStandardOutput().constData());

    QFile file(results);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QJsonArray runs = QJsonDocument::fromJson(file.readAll()).object().value(u"results").toArray();
    if (runs.size() != 2)
        return 1;
    const double hostSeconds = runs.at(0).toObject().value(u"mean").toDouble();
    const double minimalSeconds = runs.at(1).toObject().value(u"mean").toDouble();

    const long hostKiB = medianResidentKiB(host, 5);
    const long minimalKiB = medianResidentKiB(minimal, 5);
    if (hostKiB < 0 || minimalKiB < 0) {
        std::fprintf(stderr, "bench_host_startup: a program did not reach its first frame\n");
        return 1;
    }

    std::printf("\nstart to first frame   %-20s %8.1f ms\n", host.label, hostSeconds * 1000);
    std::printf("                       %-20s %8.1f ms   ratio %.2fx (goal <= 1.5x)\n",
                minimal.label, minimalSeconds * 1000, hostSeconds / minimalSeconds);
    std::printf("resident at first frame %-19s %8.1f MiB\n", host.label, hostKiB / 1024.0);
    std::printf("                       %-20s %8.1f MiB   ratio %.2fx (goal <= 1.5x)\n",
                minimal.label, minimalKiB / 1024.0, double(hostKiB) / double(minimalKiB));
    return 0;
}
