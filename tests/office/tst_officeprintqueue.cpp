// The reports page printing once through a real print queue: a private CUPS scheduler on a scratch folder and a
// port of its own, with a cups-pdf queue, the page's report printed to it as the print dialog would hand it over,
// and the PDF the queue made compared with the one the same painter makes straight to a file; and a long print
// stopped from its progress dialog, of which nothing reaches the queue. Skipped, saying why, where no scheduler can
// be started here.
#include "data/Schema.h"
#include "jobs/Reports.h"
#include "jobs/ShopSettings.h"
#include "office/common/LabelPrinting.h"
#include "office/common/PagedTableModel.h"
#include "office/pages/FilmsPage.h"
#include "office/pages/ReportsPage.h"
#include "reports/Labels.h"
#include "support/DesignNames.h"
#include "support/Programs.h"
#include "support/TestShop.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace osmira;
using osmira::office::FilmsPage;
using osmira::office::ReportsPage;
using osmira::test::control;
using osmira::test::ProgramRun;
using osmira::test::runProgram;
using osmira::test::TestShop;

namespace {

const QString kQueue = QStringLiteral("osmira-test-pdf");
const QString kCupsPdfPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// Where cups-pdf puts what it prints for the current user: its configuration's Out folder (which it reads from the
// system's configuration folder, wherever the scheduler keeps its own), ~/PDF when none is set.
QString cupsPdfOutput()
{
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        static const QRegularExpression line(QStringLiteral("^\\s*Out\\s+(\\S+)"), QRegularExpression::MultilineOption);
        const auto match = line.match(QString::fromUtf8(conf.readAll()));
        if (match.hasMatch())
            out = match.captured(1);
    }
    out.replace(QStringLiteral("${HOME}"), QDir::homePath());
    out.replace(QStringLiteral("${USER}"), qEnvironmentVariable("USER", QStringLiteral("root")));
    return out;
}

// A free port on the loopback for the scheduler.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A page drawn small and grey, to compare two prints of it.
QImage pageImage(const QString& pdf, int page, const QString& prefix)
{
    runProgram(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
               {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"), QStringLiteral("-f"),
                QString::number(page), QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"),
                QStringLiteral("-png"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// The lines of ink down a page: runs of pixel rows holding any ink, split by rows holding none. The queue may
// scale and shift the drawing a little within its own margins; the lines a page is made of stay the same.
int inkLines(const QImage& image)
{
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.constScanLine(y)[x] < 128;
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    return lines;
}

// The barcodes zbarimg reads on every page of the PDF, as 「TYPE:data」, sorted.
QStringList barcodesOnPages(const QString& pdf, int pages, const QString& prefix)
{
    QStringList found;
    for (int p = 1; p <= pages; ++p) {
        const QString image = QStringLiteral("%1-%2").arg(prefix).arg(p);
        runProgram(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                   {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-f"),
                    QString::number(p), QStringLiteral("-l"), QString::number(p), QStringLiteral("-singlefile"),
                    QStringLiteral("-png"), pdf, image});
        const ProgramRun read = runProgram(QStandardPaths::findExecutable(QStringLiteral("zbarimg")),
                                           {QStringLiteral("-q"), image + QStringLiteral(".png")});
        found << QString::fromUtf8(read.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    found.sort();
    return found;
}

int pdfPages(const QString& pdf)
{
    const ProgramRun info = runProgram(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {pdf});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.out));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

class TestOfficePrintQueue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the cups-pdf backend runs only under a scheduler started as root; this run is not root");
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        m_lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"));
        if (!QFile::exists(cupsd) || m_lpadmin.isEmpty() || !QFile::exists(kCupsPdfPpd) ||
            !QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            QSKIP("cups and printer-driver-cups-pdf are not installed (scripts/packages.sh)");
        QVERIFY(m_scratch.isValid());
        const quint16 port = freePort();
        QVERIFY(port != 0);
        m_server = QStringLiteral("127.0.0.1:%1").arg(port);
        const QString root = m_scratch.path();
        for (const char* folder : {"spool", "tmp", "cache", "state", "log"})
            QVERIFY(QDir(root).mkpath(QString::fromLatin1(folder)));
        // The scheduler's filters run as lp: they read the scheduler's folders and write in its temporary one.
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QVERIFY(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("1777"), root + QStringLiteral("/tmp")}) ==
                0);
        QVERIFY(writeFile(root + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                         "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n"
                                         "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                         "  </Limit>\n</Policy>\n")
                              .arg(m_server)));
        QVERIFY(writeFile(root + QStringLiteral("/cups-files.conf"),
                          QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                         "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                         "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                         "SystemGroup root\n")
                              .arg(root)));
        m_cupsd.setProgram(cupsd);
        m_cupsd.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(10000))
            QSKIP("cupsd could not be started here");
        // The queue, once the scheduler answers.
        QElapsedTimer waited;
        waited.start();
        ProgramRun added;
        do {
            QTest::qWait(200);
            added = runProgram(m_lpadmin,
                               {QStringLiteral("-h"), m_server, QStringLiteral("-p"), kQueue, QStringLiteral("-E"),
                                QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), kCupsPdfPpd});
        } while (added.code != 0 && m_cupsd.state() == QProcess::Running && waited.elapsed() < 15000);
        if (added.code != 0)
            QSKIP(qPrintable(QStringLiteral("cupsd did not take a cups-pdf queue: %1 %2")
                                 .arg(added.output(), QString::fromUtf8(m_cupsd.readAll()))));
        // Qt's print support asks the scheduler through libcups, which reads this before its first question.
        qputenv("CUPS_SERVER", m_server.toUtf8());
    }

    void cleanupTestCase()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
        for (const QString& made : std::as_const(m_made))
            QFile::remove(made);
    }

    void dayReportThroughARealQueue()
    {
        TestShop shop;
        shop.clock.day = QDate(2026, 12, 13);
        // Two pages: 80 entries of 100..179 today.
        for (int i = 0; i < 80; ++i)
            shop.addDaily({{"客戶", QStringLiteral("A%1").arg(i)},
                           {"日期", "2026/12/13"},
                           {"收到", QString::number(100 + i)},
                           {"說明", "續卡"},
                           {"員工姓名", i % 2 ? "小美" : "阿明"}});
        ReportsPage page(shop.services());
        control<QComboBox>(page, "reportKindCombo")->setCurrentIndex(0);
        control<QDateEdit>(page, "reportDayEdit")->setDate(shop.clock.day);
        control<QPushButton>(page, "reportRunButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 30000);
        QVERIFY(page.report());

        // The same report straight into a PDF file, to compare with what the queue makes.
        QPrinter direct(QPrinter::HighResolution);
        direct.setOutputFormat(QPrinter::PdfFormat);
        const QString directPdf = m_scratch.filePath(QStringLiteral("direct.pdf"));
        direct.setOutputFileName(directPdf);
        const int pages = page.printTo(direct);
        QCOMPARE(pages, 2);

        const QString output = cupsPdfOutput();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QPrinter queued(QPrinter::HighResolution);
        queued.setPrinterName(kQueue);
        QVERIFY2(queued.isValid() && queued.outputFormat() == QPrinter::NativeFormat,
                 "Qt does not see the private scheduler's queue");
        QCOMPARE(page.printTo(queued), pages);

        // cups-pdf writes the job's PDF into its output folder when the job has gone through the queue.
        QString made;
        QElapsedTimer waited;
        waited.start();
        while (made.isEmpty() && waited.elapsed() < 60000) {
            QTest::qWait(250);
            QDirIterator it(output, {QStringLiteral("*.pdf")}, QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileInfo().lastModified() >= before && it.fileInfo().size() > 0)
                    made = path;
            }
        }
        QVERIFY2(!made.isEmpty(), qPrintable(QStringLiteral("no PDF from the queue in %1").arg(output)));
        m_made << made;
        QTest::qWait(500); // cups-pdf sets the file's mode after ghostscript has closed it
        QCOMPARE(pdfPages(made), pages);
        // The queue's PostScript step keeps the drawing, not the text's letters (pdftotext reads the Ming face's
        // glyphs back as other characters), so the pages are compared as drawn: the same lines of ink, page by page.
        for (int p = 1; p <= pages; ++p) {
            const QImage viaQueue = pageImage(made, p, m_scratch.filePath(QStringLiteral("queue-%1").arg(p)));
            const QImage straight = pageImage(directPdf, p, m_scratch.filePath(QStringLiteral("direct-%1").arg(p)));
            QVERIFY(!viaQueue.isNull());
            QVERIFY(inkLines(straight) > 20);
            QCOMPARE(inkLines(viaQueue), inkLines(straight));
        }
    }

    // Three new copies added from the films page, their labels printed through the queue on an A4 sheet from its
    // fifth label, and on a label printer's narrow roll: the queue's PDF, drawn as a picture, is read back by a
    // barcode reader, every label its copy's barcode.
    void labelsThroughARealQueue_data()
    {
        QTest::addColumn<QString>("stock");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("pageSize"); // as pdfinfo gives it, in points
        QTest::newRow("A4 sheet from label 5") << reports::labelSheets().front().name << 1 << "595";
        QTest::newRow("label roll 58×30 mm") << QStringLiteral("捲筒 58×30") << 3 << "16[45](\\.\\d+)? x 8[45]";
    }

    void labelsThroughARealQueue()
    {
        QFETCH(QString, stock);
        QFETCH(int, pages);
        QFETCH(QString, pageSize);
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QSKIP("zbar-tools is not installed (scripts/packages.sh)");
        TestShop shop;
        shop.addFilm({{"條碼", "V0001"}, {"片名", "夏日"}});
        jobs::saveShopSettings(shop.db().store(), {{jobs::setting::kBarcodePrefix, {}, QStringLiteral("Hk-")},
                                                   {jobs::setting::kShopName, {}, QStringLiteral("好萊塢影視")}});
        FilmsPage page(shop.services());
        QTRY_VERIFY(!page.model()->isReading());
        control<QTableView>(page, "filmsTable")->setCurrentIndex(page.model()->index(0, 0));
        shop.input.answers = {QStringLiteral("3")};
        control<QPushButton>(page, "newCopiesButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        QTRY_COMPARE(page.model()->rowCount(), 4);
        QTRY_VERIFY(!page.model()->isReading());
        const auto labels = page.chosenLabels();
        QCOMPARE(labels.size(), 3u);

        auto chosen = reports::labelStockFromSetting(stock);
        QVERIFY(chosen);
        chosen->startAt = 5;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QPrinter queued(QPrinter::HighResolution);
        queued.setPrinterName(kQueue);
        QVERIFY(queued.isValid());
        QString failure;
        QCOMPARE(office::printLabels(labels, *chosen, queued, &page, &failure), pages);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QString made = queuedPdf(before);
        QVERIFY2(!made.isEmpty(), qPrintable(QStringLiteral("no PDF from the queue in %1").arg(cupsPdfOutput())));
        QCOMPARE(pdfPages(made), pages);
        const QString info = runProgram(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {made}).output();
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+") + pageSize)), qPrintable(info));
        QCOMPARE(barcodesOnPages(made, pages, m_scratch.filePath(QStringLiteral("labels"))),
                 (QStringList{QStringLiteral("CODE-128:Hk-000001"), QStringLiteral("CODE-128:Hk-000002"),
                              QStringLiteral("CODE-128:Hk-000003")}));
    }

    // Stopped from its progress dialog, a long print is taken back: nothing of it reaches the queue.
    void stoppedPrintSendsNothing()
    {
        TestShop shop;
        shop.clock.day = QDate(2026, 12, 13);
        // Hundreds of pages: 20,000 entries today.
        const schema::Table& daily = schema::table(QString::fromUtf8(schema::kDaily));
        {
            Store& store = shop.db().store();
            Transaction tx(store);
            auto rows = store.bulkInsert(daily);
            for (int i = 0; i < 20000; ++i) {
                Store::Values values(daily.columns.size());
                values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("客戶")))] = QStringLiteral("A%1").arg(i);
                values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("日期")))] = QStringLiteral("2026/12/13");
                values[static_cast<std::size_t>(daily.indexOf(QStringLiteral("收到")))] = QStringLiteral("100");
                rows->add(values);
            }
            rows.reset();
            tx.commit();
        }
        ReportsPage page(shop.services());
        control<QComboBox>(page, "reportKindCombo")->setCurrentIndex(0);
        control<QDateEdit>(page, "reportDayEdit")->setDate(shop.clock.day);
        control<QPushButton>(page, "reportRunButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page.isRunning(), 30000);
        QVERIFY(page.report());

        const QStringList jobsAsked{QStringLiteral("-h"), m_server, QStringLiteral("-W"), QStringLiteral("all"),
                                    QStringLiteral("-o"), kQueue};
        const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
        QVERIFY(!lpstat.isEmpty());
        const QString jobsBefore = runProgram(lpstat, jobsAsked).output();
        // Every queue's jobs so far, whatever their state: their PDFs may still be on their way.
        const QString everyJobBefore = runProgram(lpstat, {QStringLiteral("-h"), m_server, QStringLiteral("-W"),
                                                           QStringLiteral("all"), QStringLiteral("-o")})
                                           .output();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

        bool pressed = false;
        QTimer owner;
        QObject::connect(&owner, &QTimer::timeout, &page, [&] {
            auto* progress = page.findChild<QProgressDialog*>(QStringLiteral("reportProgressDialog"));
            if (pressed || !progress || !progress->isVisible() || progress->maximum() == 0)
                return;
            for (auto* button : progress->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("取消")) {
                    pressed = true;
                    button->click();
                }
        });
        owner.start(5);
        QPrinter queued(QPrinter::HighResolution);
        queued.setPrinterName(kQueue);
        QCOMPARE(page.printTo(queued), 0);
        QVERIFY(pressed);
        QTest::qWait(5000); // time for a job, had one been sent, to go through the queue
        QCOMPARE(runProgram(lpstat, jobsAsked).output(), jobsBefore);
        QDirIterator it(cupsPdfOutput(), {QStringLiteral("*.pdf")}, QDir::Files);
        // A PDF written meanwhile must be of a job queued before this print (an earlier test's, still on its way
        // through cups-pdf), never a new one.
        static const QRegularExpression jobOf(QStringLiteral("job_(\\d+)\\.pdf$"));
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().lastModified() < before)
                continue;
            const auto job = jobOf.match(path);
            const QRegularExpression listed(QStringLiteral("^\\S+-%1\\s").arg(job.captured(1)),
                                            QRegularExpression::MultilineOption);
            QVERIFY2(job.hasMatch() && listed.match(everyJobBefore).hasMatch(), qPrintable(path));
        }
    }

private:
    // The newest PDF cups-pdf wrote since before, waited for; empty when none came within a minute.
    QString queuedPdf(const QDateTime& before)
    {
        QString made;
        QElapsedTimer waited;
        waited.start();
        while (made.isEmpty() && waited.elapsed() < 60000) {
            QTest::qWait(250);
            QDirIterator it(cupsPdfOutput(), {QStringLiteral("*.pdf")}, QDir::Files);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileInfo().lastModified() >= before && it.fileInfo().size() > 0 && !m_made.contains(path))
                    made = path;
            }
        }
        if (!made.isEmpty()) {
            m_made << made;
            QTest::qWait(500); // cups-pdf sets the file's mode after ghostscript has closed it
        }
        return made;
    }

    QTemporaryDir m_scratch;
    QString m_lpadmin;
    QString m_server;
    QProcess m_cupsd;
    QStringList m_made;
};

QTEST_MAIN(TestOfficePrintQueue)
#include "tst_officeprintqueue.moc"
