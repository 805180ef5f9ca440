// Writes the fuzzer's starting files: small shops in both formats, from the tests' Jet writer.

#include "support/JetWriter.h"
#include "support/OldShop.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the given folder itself if it is missing.
    dir.mkpath(QStringLiteral("."));
    using namespace osmira::test;
    // Each Jet version gets three seeds: the sample shop, one with a long memo, and an empty one.
    for (const JetVersion version : {JetVersion::Jet4, JetVersion::Jet3}) {
        const QString tag = version == JetVersion::Jet4 ? QStringLiteral("jet4") : QStringLiteral("jet3");
        JetWriter shop(version);
        writeOldShop(shop, sampleOldShop());
        shop.save(dir.filePath(tag + QStringLiteral("-shop.mdb")));
        OldShop big = sampleOldShop();
        // Field 8 of the first sample customer becomes 5000 copies of one character, so
        // sampleOldShop must hold at least one customer with nine fields.
        big.customers[0][8] = QString(5000, QChar(u'片')); // a chain of long-value pages
        JetWriter longMemo(version);
        writeOldShop(longMemo, big);
        longMemo.save(dir.filePath(tag + QStringLiteral("-memo.mdb")));
        JetWriter empty(version);
        // A default OldShop writes a file with whatever an empty shop gives, for the reader's
        // empty case.
        writeOldShop(empty, OldShop{});
        empty.save(dir.filePath(tag + QStringLiteral("-empty.mdb")));
    }
    return 0;
}
