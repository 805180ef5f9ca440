// The back office's films page on a shop file of N films (default 1,000 and 1,000,000, each in a run of its own
// so each has its own peak memory): the time from making the page to its first screen of rows, a barcode found
// through the page's search (pressed at once after typing, and after a pause) beside the store's own find of it,
// and one film added through the form. Prints the median of each, and the run's peak resident memory.
//
// Usage: office_films_bench [N...]   (with several N the program runs itself once per N; each run makes its shop
// file in a run of its own)

#include "data/Schema.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "office/common/PagedTableModel.h"
#include "office/pages/FilmsPage.h"
#include "widgets/Platform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace osmira;
using osmira::office::FilmsPage;

namespace {

class BenchClock final : public Clock {
public:
    QDate today() const override { return QDate(2026, 12, 13); }
};

class BenchInput final : public InputBox {
public:
    QString ask(const QString&, const QString&, const QString&, std::optional<QPoint>) override { return {}; }
};

class BenchMessages final : public MessageBox {
public:
    Answer askYesNo(const QString&, Icon, Answer a, const QString&) override { return a; }
    void inform(const QString& text, const QString&) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    return QStringLiteral("?");
}

template <typename T> T* control(const QWidget& page, const char* name)
{
    return page.findChild<T*>(QString::fromLatin1(name));
}

void waitUntilRead(const FilmsPage& page)
{
    while (page.model()->isReading() || page.model()->rowCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The shop, made by a run of its own so that its making counts nothing to the measured run's memory.
void makeShop(int films, const QString& path)
{
    const auto& table = schema::table(QString::fromUtf8(schema::kFilms));
    auto db = Shop::createNew(path);
    Transaction tx(db->store());
    auto rows = db->store().bulkInsert(table);
    for (int i = 1; i <= films; ++i)
        rows->add({QStringLiteral("B%1").arg(i), QStringLiteral("影片 %1").arg(i), QStringLiteral("1"),
                   QStringLiteral("DVD"), QStringLiteral("3"), QStringLiteral("2026/1/1")});
    rows.reset();
    tx.commit();
}

int runOne(int films)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(schema::kFileName));
    const auto& table = schema::table(QString::fromUtf8(schema::kFilms));
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--make"), QString::number(films), path}) != 0)
        return 1;
    auto db = Shop::openExisting(path);
    BenchClock clock;
    BenchInput input;
    BenchMessages messages;
    const Services services{*db, clock, input, messages};

    // Each round: a page made to its first screen, a barcode typed and 「搜尋」 pressed at once (as a barcode
    // reader types and presses Enter) to the row shown, and the store's own find of it; then, on another page,
    // the same find pressed after a pause of 70 ms (the page's thread asleep, as after a clerk's typing), beside
    // the store's find after the same pause. The store's find at once runs before the page's in every other round.
    std::vector<double> firstScreen, pageFind, pageFindLate, storeFind, storeFindLate, ratio, ratioLate;
    const QString barcode = QStringLiteral("b%1").arg(films / 2 + 1); // the other letter case, as a clerk may type
    const auto pause = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(70));
    };
    const auto storeOnce = [&](bool late) {
        if (late)
            pause();
        QElapsedTimer t;
        t.start();
        if (!db->store().find(table, Criterion::equal(QStringLiteral("條碼"), barcode), false))
            qFatal("the store did not find %s", qPrintable(barcode));
        return t.nsecsElapsed() / 1e6;
    };
    const auto pageOnce = [&](bool late, bool countScreen) {
        QElapsedTimer t;
        t.start();
        FilmsPage page(services);
        waitUntilRead(page);
        if (countScreen)
            firstScreen.push_back(t.nsecsElapsed() / 1e6);
        control<QLineEdit>(page, "filmSearchEdit")->setText(barcode);
        if (late)
            pause();
        t.restart();
        control<QPushButton>(page, "filmSearchButton")->click();
        waitUntilRead(page);
        const double ms = t.nsecsElapsed() / 1e6;
        if (page.model()->rowCount() != 1)
            qFatal("the page did not find %s", qPrintable(barcode));
        return ms;
    };
    for (int round = 0; round < 15; ++round) {
        double store = 0;
        if (round % 2 == 1)
            store = storeOnce(false);
        const double page = pageOnce(false, true);
        if (round % 2 == 0)
            store = storeOnce(false);
        const double storeLate = storeOnce(true);
        const double late = pageOnce(true, false);
        pageFind.push_back(page);
        pageFindLate.push_back(late);
        storeFind.push_back(store);
        storeFindLate.push_back(storeLate);
        ratio.push_back(page / store);
        ratioLate.push_back(late / storeLate);
    }

    // The floor of the first screen: a connection of its own opened and one piece read through the store.
    std::vector<double> storeFirstPiece;
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        auto reader = openStore(path, Store::OpenMode::ReadOnly);
        int rows = 0;
        reader->forEachRow(table, {0, 1, 2, 3, 4, 5}, [&](Store::RowId, const Store::Values&) {
            return ++rows < office::PagedTableModel::kPiece;
        });
        storeFirstPiece.push_back(t.nsecsElapsed() / 1e6);
    }
    const QString memoryBeforeAdds = peakMemory();

    std::vector<double> adds;
    for (int round = 0; round < 3; ++round) {
        FilmsPage page(services);
        waitUntilRead(page);
        control<QLineEdit>(page, "filmBarcodeEdit")->setText(QStringLiteral("NEW-%1").arg(round));
        control<QLineEdit>(page, "filmTitleEdit")->setText(QStringLiteral("新片"));
        QElapsedTimer t;
        t.start();
        control<QPushButton>(page, "saveFilmButton")->click();
        adds.push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("%9d films: first screen %.2f ms (a new connection and one piece through the store: %.2f ms), "
                "find by barcode through the page %.3f ms (the store's own find %.3f ms; round by round %.2f×), "
                "after a pause %.3f ms (the store's %.3f ms; %.2f×); peak memory %s. "
                "Add a film %.1f ms; peak memory after %s\n",
                films, median(firstScreen), median(storeFirstPiece), median(pageFind), median(storeFind), median(ratio),
                median(pageFindLate), median(storeFindLate), median(ratioLate), qPrintable(memoryBeforeAdds),
                median(adds), qPrintable(peakMemory()));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1000"), QStringLiteral("1000000")};
    if (sizes.size() == 3 && sizes.first() == QLatin1String("--make")) {
        makeShop(sizes.at(1).toInt(), sizes.at(2));
        return 0;
    }
    if (sizes.size() == 1)
        return runOne(sizes.first().toInt());
    for (const QString& n : sizes)
        if (QProcess::execute(app.applicationFilePath(), {n}) != 0)
            return 1;
    return 0;
}
