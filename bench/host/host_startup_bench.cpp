// Start-up of selvaro_pharmacy next to a minimal Qt Widgets program, measured in the same run:
// the time from process start to the first frame on screen (hyperfine's median over its runs;
// every program ends at its first frame) and the resident memory at that point (the peak
// resident set of each run, read back with wait4). Prints the figures and the ratios to the
// minimal program; the goal is at most 1.5x. A third row runs the host with a stand-in
// application that builds one label, which separates the host's own cost from the
// application logic's.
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
    const std::vector<Program> programs{
        {"selvaro_pharmacy", QStringLiteral(SELVARO_PHARMACY_BIN), {QStringLiteral("--exit-after-first-frame")}},
        {"host, stand-in app", QStringLiteral(HOST_ALONE_BIN), {QStringLiteral("--exit-after-first-frame")}},
        {"minimal label window", QStringLiteral(MINIMAL_WINDOW_BIN), {}},
    };

    QTemporaryDir folder;
    const QString results = folder.filePath(QStringLiteral("startup.json"));
    QStringList arguments{QStringLiteral("--shell=none"), QStringLiteral("--warmup"), QStringLiteral("3"),
                          QStringLiteral("--runs"), QStringLiteral("40"), QStringLiteral("--style"),
                          QStringLiteral("basic"), QStringLiteral("--export-json"), results};
    for (const Program &program : programs)
        arguments.append(commandLine(program));
    QProcess hyperfine;
    hyperfine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    hyperfine.start(QStringLiteral("hyperfine"), arguments);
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
    if (runs.size() != qsizetype(programs.size()))
        return 1;

    std::vector<double> milliseconds;
    std::vector<long> kib;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        // The median: a run slowed down by the rest of the machine does not move it.
        milliseconds.push_back(runs.at(qsizetype(i)).toObject().value(u"median").toDouble() * 1000);
        kib.push_back(medianResidentKiB(programs[i], 5));
        if (kib.back() < 0) {
            std::fprintf(stderr, "bench_host_startup: %s did not reach its first frame\n", programs[i].label);
            return 1;
        }
    }
    const double baseMs = milliseconds.back();
    const double baseKiB = double(kib.back());
    std::printf("\n%-22s %14s %8s %16s %8s\n", "", "first frame", "ratio", "resident", "ratio");
    std::printf("%-22s %14s %8s %16s %8s\n", "", "(median)", "", "(median peak)", "");
    for (std::size_t i = 0; i < programs.size(); ++i)
        std::printf("%-22s %11.1f ms %7.2fx %12.1f MiB %7.2fx\n", programs[i].label, milliseconds[i],
                    milliseconds[i] / baseMs, kib[i] / 1024.0, double(kib[i]) / baseKiB);
    std::printf("(goal: selvaro_pharmacy within 1.5x of the minimal label window)\n");
    return 0;
}
