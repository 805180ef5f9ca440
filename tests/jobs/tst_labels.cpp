// Barcode labels and new copies: every label drawn on a sheet or a roll is read back from the PDF, as a picture, by a
// barcode reader (zbarimg) in the place the sheet gives it; barcodes a label cannot carry are refused before anything
// is drawn; new copies take the shop's next barcodes and never one the shop has had. On a shop file and, run again as
// *_server, on the test server.
#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Copies.h"
#include "jobs/JobError.h"
#include "jobs/ShopSettings.h"
#include "reports/Labels.h"
#include "support/Programs.h"
#include "support/TestShop.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace osmira;
using namespace osmira::jobs;
using namespace osmira::reports;
using osmira::test::runProgram;

namespace {

// The films table's name, converted once from the schema's UTF-8 constant and used for both
// schema::table lookups and shop.count.
const QString kFilms = QString::fromUtf8(schema::kFilms);

QString program(const QString& name)
{
    // An empty result means the tool is not on PATH; initTestCase turns that into a skip, so later
    // calls never run an empty program path.
    return QStandardPaths::findExecutable(name);
}

// The page as the reader's camera would see it: grey, 300 dots an inch.
QImage pageImage(const QString& pdf, int page, const QString& prefix)
{
    // Passing the same page to -f and -l renders only that page, and -singlefile drops the
    // page-number suffix pdftoppm would otherwise add, so the output is exactly prefix.png, the
    // name the next line loads.
    runProgram(program(QStringLiteral("pdftoppm")),
               {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-f"),
                QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), pdf, prefix});
    // Grayscale8 gives one byte per pixel, which hasInk relies on when it reads
    // constScanLine(y)[x] as the pixel at x. A failed render leaves a null image, which the
    // callers check.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// What zbarimg reads in the picture, as 「TYPE:data」, one per barcode found.
QStringList readBarcodes(const QImage& image, const QString& path)
{
    // zbarimg reads files, so each cut is saved first. Every call site passes its own path, so one
    // read never sees another's picture.
    image.save(path);
    // -q keeps zbarimg's summary off stdout, so only the decoded symbols are split into lines.
    const auto run = runProgram(program(QStringLiteral("zbarimg")), {QStringLiteral("-q"), path});
    QStringList found = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorting removes any dependence on the order zbarimg finds codes in. With one expected code
    // per cut, a second code read from a neighbouring place shows up as an extra entry and fails
    // the compare.
    found.sort();
    return found;
}

bool hasInk(const QImage& image)
{
    // Any pixel darker than mid-grey (below 128 of 255) counts as ink, and the scan stops at the
    // first one. A null or empty cut has no rows and so reads as clean.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.constScanLine(y)[x] < 128)
                return true;
    return false;
}

QString expected(const QString& barcode)
{
    // The prefix must match zbarimg's symbology names. For example, 4006381333931 has a right
    // check digit and is expected as EAN-13:4006381333931, while ab-12/Z is expected as
    // CODE-128:ab-12/Z.
    return (isEan13(barcode) ? QStringLiteral("EAN-13:") : QStringLiteral("CODE-128:")) + barcode;
}

QByteArray pdfOf(const std::vector<Label>& labels, const LabelStock& stock)
{
    // The PDF is written into memory, so a refusal can be checked by the buffer's size and each
    // caller chooses where the bytes go.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeLabelsPdf(labels, stock, buffer, QStringLiteral("tst_labels"));
    return buffer.data();
}

QString pdfInfo(const QString& pdf)
{
    // Only the Pages and Page size lines of this text are matched, by regular expression, so the
    // rest of pdfinfo's output can change freely.
    return QString::fromUtf8(runProgram(program(QStringLiteral("pdfinfo")), {pdf}).out);
}

} // namespace

class TestLabels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // All three tools are external. Without any one of them pageImage or readBarcodes would
        // give empty results, so the whole case is skipped rather than failed.
        for (const char* tool : {"pdftoppm", "pdfinfo", "zbarimg"})
            if (program(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/packages.sh)").arg(tool)));
        // Every PDF and PNG of the run goes into this one folder and is removed with it.
        QVERIFY(m_scratch.isValid());
    }

    void barcodeKinds_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("printable");
        QTest::addColumn<bool>("ean13");
        // printable means unprintableBarcode gives an empty text. ean13 is true only for thirteen
        // digits with the right check digit, so a wrong check digit or twelve digits stay
        // printable, as Code 128.
        QTest::newRow("EAN-13 with its check digit") << "4006381333931" << true << true;
        QTest::newRow("thirteen digits, wrong check digit") << "4006381333932" << true << false;
        QTest::newRow("twelve digits") << "400638133393" << true << false;
        QTest::newRow("letters and signs") << "ab-12/Z$%+" << true << false;
        // Full-width forms, a non-ASCII letter, a space and the empty text are all refused, even a
        // single full-width digit among ASCII ones.
        QTest::newRow("full-width letters and digits") << "ＡＢ１２" << false << false;
        QTest::newRow("one full-width digit") << "V00１5" << false << false;
        QTest::newRow("Chinese") << "片001" << false << false;
        QTest::newRow("a space inside") << "V 0015" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void barcodeKinds()
    {
        QFETCH(QString, barcode);
        QFETCH(bool, printable);
        QFETCH(bool, ean13);
        QCOMPARE(unprintableBarcode(barcode).isEmpty(), printable);
        QCOMPARE(isEan13(barcode), ean13);
    }

    // Every sheet of the table: labels from the next-to-last place run over onto a second sheet, and each is read
    // back in the very place the sheet has for it, the places before the start left clean.
    void sheetLabelsReadBackInTheirPlaces_data()
    {
        QTest::addColumn<int>("sheet");
        // Each row carries only the sheet's index and is named after the sheet, so a failure names
        // the layout; the test looks the sheet up again by index.
        for (int i = 0; i < static_cast<int>(labelSheets().size()); ++i)
            QTest::newRow(qPrintable(labelSheets()[static_cast<std::size_t>(i)].name)) << i;
    }

    void sheetLabelsReadBackInTheirPlaces()
    {
        QFETCH(int, sheet);
        LabelStock stock{labelSheets()[static_cast<std::size_t>(sheet)]};
        const LabelSheet& s = *stock.sheet;
        // startAt counts places from one. With 24 places, startAt 23 puts the first label in
        // zero-based place 22 and the second in place 23, the last one. The third runs over to
        // place 0 of a second sheet, and places 0 to 21 stay blank.
        stock.startAt = s.perSheet() - 1;
        // Three kinds of barcode: a Code 128 of letters and digits, a valid EAN-13 carrying a long
        // title, and one with signs, which is the label pushed onto the second sheet.
        const std::vector<Label> labels = {
            {QStringLiteral("OS000001"), QStringLiteral("夏日"), QStringLiteral("好萊塢")},
            {QStringLiteral("4006381333931"), QStringLiteral("很長很長很長很長很長很長的片名"),
             QStringLiteral("好萊塢")},
            {QStringLiteral("ab-12/Z"), QStringLiteral("秋"), QStringLiteral("好萊塢")}};
        const QString pdf = m_scratch.filePath(QStringLiteral("sheet%1.pdf").arg(sheet));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdfOf(labels, stock));
        file.close();
        // Three labels starting in the next-to-last place need exactly two pages: two labels on
        // the first and one on the second.
        QVERIFY(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))));
        // A4, in points.
        QVERIFY(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842"))));
        // Sheet measures are in millimetres. At the 300 dpi pageImage renders at, one millimetre
        // is 300/25.4 ≈ 11.81 pixels.
        const qreal perMm = 300 / 25.4;
        // Cut to the page: a sheet whose labels reach the paper's edge would otherwise gain a black border.
        const auto place = [&](int slot) {
            // A place's column is slot % columns and its row is slot / columns. left and top give
            // the first label's corner, and across and down the pitch between corners. With 3
            // columns, slot 4 sits in column 1, row 1.
            return QRect(qRound((s.left + (slot % s.columns) * s.across) * perMm),
                         qRound((s.top + (slot / s.columns) * s.down) * perMm), qRound(s.width * perMm),
                         qRound(s.height * perMm))
                .intersected(QRect(0, 0, qRound(210 * perMm) - 1, qRound(297 * perMm) - 1));
        };
        const QImage first = pageImage(pdf, 1, m_scratch.filePath(QStringLiteral("sheet%1-1").arg(sheet)));
        const QImage second = pageImage(pdf, 2, m_scratch.filePath(QStringLiteral("sheet%1-2").arg(sheet)));
        // A null image here means pdftoppm wrote no picture for that page.
        QVERIFY(!first.isNull() && !second.isNull());
        // The places a half-used sheet has used already stay clean.
        for (int slot = 0; slot < s.perSheet() - 2; ++slot)
            QVERIFY2(!hasInk(first.copy(place(slot))), qPrintable(QStringLiteral("ink in place %1").arg(slot + 1)));
        // Each read gets its own file name through which, so the three reads do not share a file.
        const auto readAt = [&](const QImage& page, int slot, int which) {
            return readBarcodes(page.copy(place(slot)), m_scratch.filePath(QStringLiteral("cut%1.png").arg(which)));
        };
        // Each cut must yield exactly its own label's barcode. A code drawn in the wrong place, or
        // reaching into this place from the next, fails as a missing or an extra entry.
        QCOMPARE(readAt(first, s.perSheet() - 2, 0), QStringList{expected(labels[0].barcode)});
        QCOMPARE(readAt(first, s.perSheet() - 1, 1), QStringList{expected(labels[1].barcode)});
        // The start place applies only to the first sheet: the label that runs over begins at
        // place 0 of the second.
        QCOMPARE(readAt(second, 0, 2), QStringList{expected(labels[2].barcode)});
        // Place 1 of the second sheet stays blank, because nothing is drawn past the last label.
        QVERIFY(!hasInk(second.copy(place(1))));
    }

    // A roll: one label a page, the page the label's size, each page read back as its label's barcode.
    void rollLabelsOnePerPage()
    {
        // No sheet is set, only a roll size in millimetres, 50 wide by 25 high.
        LabelStock stock;
        stock.rollSize = QSizeF(50, 25);
        // expected() picks the symbology from isEan13, so the checks hold whichever kind each
        // barcode is drawn as.
        const QStringList barcodes = {QStringLiteral("M0042"), QStringLiteral("9789573317241"),
                                      QStringLiteral("x+Y-z")};
        std::vector<Label> labels;
        for (const QString& b : barcodes)
            labels.push_back({b, QStringLiteral("王小明"), QStringLiteral("好萊塢影視")});
        const QString pdf = m_scratch.filePath(QStringLiteral("roll.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdfOf(labels, stock));
        file.close();
        const QString info = pdfInfo(pdf);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))), qPrintable(info));
        // 50×25 mm is about 141.7×70.9 points (mm × 72/25.4), so the pattern admits 141 or 142 by
        // 70 or 71 to allow for rounding.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+14[12](\\.\\d+)? x 7[01]\\b"))),
                 qPrintable(info));
        for (int p = 0; p < 3; ++p) {
            const QImage page = pageImage(pdf, p + 1, m_scratch.filePath(QStringLiteral("roll-%1").arg(p)));
            // On a roll the page is the label, so the whole page is read rather than a cut.
            QCOMPARE(readBarcodes(page, m_scratch.filePath(QStringLiteral("roll-read-%1.png").arg(p))),
                     QStringList{expected(barcodes[p])});
        }
    }

    void refusedBeforeAnythingIsDrawn()
    {
        // The first sheet is enough here; what is tested is only the refusal.
        const LabelStock stock{labelSheets().front()};
        const std::vector<Label> fullWidth = {{QStringLiteral("OS1"), QString(), QString()},
                                              {QStringLiteral("ＯＳ２"), QString(), QString()}};
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        try {
            // The unprintable barcode comes second. A writer that checked and drew labels one at a
            // time would already have output the first.
            writeLabelsPdf(fullWidth, stock, buffer, QStringLiteral("tst_labels"));
            QFAIL("a full-width barcode was printed");
        } catch (const JobError& e) {
            // The message must name the barcode that was refused and carry the word 全形.
            QVERIFY2(e.message().contains(QStringLiteral("ＯＳ２")) && e.message().contains(QStringLiteral("全形")),
                     qPrintable(e.message()));
        }
        // The empty buffer shows that every barcode is checked before the first byte is written.
        QCOMPARE(buffer.size(), 0);
        LabelStock past = stock;
        // startAt one past perSheet() names a place the sheet does not have, and that is refused
        // too.
        past.startAt = stock.sheet->perSheet() + 1;
        QVERIFY_THROWS_EXCEPTION(JobError, pdfOf({{QStringLiteral("OS1"), QString(), QString()}}, past));
    }

    void stockSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QSizeF>("roll");
        // An empty setting falls back to the first sheet. A roll is written as its size in
        // millimetres with either × or x, and decimals are allowed. A roll 10 mm wide is too
        // narrow for a barcode and is refused, and an unknown sheet name is not known.
        QTest::newRow("never saved: the first sheet") << QString() << true << true << QSizeF();
        QTest::newRow("a sheet by name") << labelSheets().back().name << true << true << QSizeF();
        QTest::newRow("a roll") << QStringLiteral("捲筒 58×30") << true << false << QSizeF(58, 30);
        QTest::newRow("a roll typed with x") << QStringLiteral("捲筒 40.5x20") << true << false << QSizeF(40.5, 20);
        QTest::newRow("a roll too narrow for a barcode") << QStringLiteral("捲筒 10×30") << false << false << QSizeF();
        QTest::newRow("no such sheet") << QStringLiteral("9×99") << false << false << QSizeF();
    }

    void stockSettings()
    {
        QFETCH(QString, setting);
        QFETCH(bool, known);
        QFETCH(bool, sheet);
        QFETCH(QSizeF, roll);
        // known checks only whether a stock came back. For a roll the parsed size is also checked:
        // 40.5x20 gives QSizeF(40.5, 20).
        const auto stock = labelStockFromSetting(setting);
        QCOMPARE(stock.has_value(), known);
        if (!stock)
            return;
        QCOMPARE(stock->sheet.has_value(), sheet);
        if (!sheet)
            QCOMPARE(stock->rollSize, roll);
        // What is saved reads back as the same stock.
        const auto again = labelStockFromSetting(labelStockSetting(*stock));
        QVERIFY(again);
        // The round trip compares setting texts, not stocks, so a roll typed with x passes as long
        // as its saved text reads back to the same text.
        QCOMPARE(labelStockSetting(*again), labelStockSetting(*stock));
    }

    // New copies take the series' next barcodes, pass over one a film holds already, and never take one again
    // that a copy since removed had.
    void copiesTakeTheNextBarcodes()
    {
        test::TestShop shop;
        Store& store = shop.db().store();
        // Only the prefix is saved and the running number is left unset. The first copies come out
        // as OS000001 onward, so an unset number starts the series at 1, padded to six digits.
        saveShopSettings(store, {{setting::kBarcodePrefix, {}, QStringLiteral("OS")}});
        const qint64 id = shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}, {"計片點數", "2"}, {"DVD or VCD", "DVD"}});
        const auto film = store.row(schema::table(kFilms), id);
        QVERIFY(film);
        const int barcode = schema::table(kFilms).indexOf(schema::films::kBarcode);
        const int title = schema::table(kFilms).indexOf(schema::films::kTitle);
        // Lists each new row's barcode and adds an entry for any copy whose title is not the
        // original's, so a copy that lost its title fails the compare.
        const auto barcodes = [&](const std::vector<Store::Row>& rows) {
            QStringList out;
            for (const auto& r : rows) {
                out << r.texts.at(barcode);
                if (r.texts.at(title) != QStringLiteral("夏日"))
                    out << QStringLiteral("(title %1)").arg(r.texts.at(title));
            }
            return out;
        };

        QCOMPARE(barcodes(addCopies(shop.db(), *film, 3)),
                 (QStringList{QStringLiteral("OS000001"), QStringLiteral("OS000002"), QStringLiteral("OS000003")}));
        // Three copies plus the original make four film rows, and the stored next number moves
        // past the last one given: with 3 given, it becomes 4.
        QCOMPARE(shop.count(kFilms), 4);
        QCOMPARE(readShopSettings(store).value(setting::kBarcodeNext), QStringLiteral("4"));
        // Typed by hand, the next of the series is taken already (in another letter case, as the desk finds it).
        shop.addFilm({{"條碼", "os000004"}, {"片名", "手打的"}});
        // The stored next number was 4 when the hand-typed os000004 went in, so passing over it
        // happens when barcodes are taken.
        QCOMPARE(barcodes(addCopies(shop.db(), *film, 2)),
                 (QStringList{QStringLiteral("OS000005"), QStringLiteral("OS000006")}));
        // The last copy is thrown away; its barcode is not given again.
        shop.writeElsewhere(QStringLiteral("DELETE FROM \"VCD-影片記錄\" WHERE \"條碼\" = ?"),
                            {QStringLiteral("OS000006")});
        // The copy gets 7 because the stored number had already moved past 6; a search of the
        // remaining rows alone would have found 6 free. After this the stored number is 8.
        QCOMPARE(barcodes(addCopies(shop.db(), *film, 1)), QStringList{QStringLiteral("OS000007")});
        QCOMPARE(readShopSettings(store).value(setting::kBarcodeNext), QStringLiteral("8"));
    }

    void copiesRefusedWriteNothing_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("count");
        // Every row must be refused: no copies, a thousand copies, a full-width prefix, a prefix
        // with a space, and a running number that is not digits.
        QTest::newRow("no copies") << "OS"
                                   << "" << 0;
        QTest::newRow("a thousand copies") << "OS"
                                           << "" << 1000;
        QTest::newRow("a full-width prefix") << "ＯＳ"
                                             << "" << 1;
        QTest::newRow("a prefix with a space") << "O S"
                                               << "" << 1;
        QTest::newRow("a running number that is no number") << "OS"
                                                            << "十二" << 1;
    }

    void copiesRefusedWriteNothing()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, next);
        QFETCH(int, count);
        test::TestShop shop;
        Store& store = shop.db().store();
        // Both settings are saved, the empty running number included, so the last check can
        // require the stored value to be unchanged after the refusal.
        saveShopSettings(store, {{setting::kBarcodePrefix, {}, prefix}, {setting::kBarcodeNext, {}, next}});
        const qint64 id = shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}});
        const auto film = store.row(schema::table(kFilms), id);
        QVERIFY_THROWS_EXCEPTION(JobError, addCopies(shop.db(), *film, count));
        // A refusal leaves only the original film and the running number as it was, so no part of
        // a batch survives.
        QCOMPARE(shop.count(kFilms), 1);
        QCOMPARE(readShopSettings(store).value(setting::kBarcodeNext), next);
    }

    // The labels of chosen films, in the order chosen, with the shop's name; a barcode no film has is named.
    void filmLabelsFromTheShop()
    {
        test::TestShop shop;
        saveShopSettings(shop.db().store(), {{setting::kShopName, {}, QStringLiteral("好萊塢影視")}});
        shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}});
        shop.addFilm({{"條碼", "V0002"}, {"片名", "秋天"}});
        // Lookup ignores letter case (v0002 finds V0002). Labels come in the order asked for and
        // carry the film's stored spelling of the barcode.
        const auto labels = filmLabels(shop.db(), {QStringLiteral("v0002"), QStringLiteral("V0001")});
        QCOMPARE(labels.size(), 2u);
        QCOMPARE(labels[0].barcode, QStringLiteral("V0002"));
        QCOMPARE(labels[0].text, QStringLiteral("秋天"));
        QCOMPARE(labels[1].shop, QStringLiteral("好萊塢影視"));
        // An empty list gives a label for every film, here both.
        QCOMPARE(filmLabels(shop.db(), {}).size(), 2u);
        try {
            // One unknown barcode refuses the whole list, and the message names it.
            filmLabels(shop.db(), {QStringLiteral("V0001"), QStringLiteral("NOPE")});
            QFAIL("a barcode no film has gave a label");
        } catch (const JobError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("NOPE")), qPrintable(e.message()));
        }
    }

private:
    QTemporaryDir m_scratch;
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
