// Runs each fuzz target's entry point over its committed corpus, so every input that once broke a
// rule, and the seeds, stay tested under the normal build.

#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s target corpus-folder\n", argv[0]);
        return 2;
    }
    const osmira::fuzz::Target* target = nullptr;
    for (const auto& t : osmira::fuzz::kTargets)
        if (std::strcmp(t.name, argv[1]) == 0)
            target = &t;
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no inputs in %s\n", argv[2]);
        return 1;
    }
    for (const QString& name : names) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
            return 1;
        }
        const QByteArray input = f.readAll();
        std::fprintf(stderr, "%s\n", qPrintable(name)); // the last name shown is the input that broke a rule
        target->run(reinterpret_cast<const std::uint8_t*>(input.constData()), static_cast<std::size_t>(input.size()));
    }
    std::printf("%s: %lld inputs, every rule held\n", target->name, static_cast<long long>(names.size()));
    return 0;
}
