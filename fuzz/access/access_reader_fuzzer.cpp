// Feeds arbitrary bytes to the Access reader as a file: it must end in rows or in a message, never in a
// crash or a hang. Build with clang (see CMakeLists.txt); seeds come from make_seeds.

#include "formats/AccessReader.h"
#include "formats/FormatError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QStringLiteral("/tmp/osmira-access-fuzz-%1.mdb").arg(::getpid());
    if (std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    try {
        const osmira::formats::AccessReader reader(path);
        for (const auto& table : reader.tables()) {
            qint64 cells = 0;
            reader.readRows(table.name, [&](const osmira::formats::AccessRow& row) { cells += row.size(); });
        }
    } catch (const osmira::formats::FormatError&) {
        // a message for the owner: what a bad file should give
    }
    return 0;
}
