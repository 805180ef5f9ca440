// The reader's child work without the child: mdbtools and the row cracking run in this process, so
// libFuzzer sees their coverage and AddressSanitizer their faults. A fault found here is one the
// shipped reader contains in its child process; this harness tells which ones there are.

#include "formats/AccessReader.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = QStringLiteral("/tmp/osmira-libmdb-fuzz-%1.mdb").arg(::getpid());
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    osmira::formats::readAccessFileUnguarded(path);
    return 0;
}
