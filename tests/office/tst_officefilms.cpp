// The films page: the list in pieces, the search, and the form's add and edit over a real shop.
#include "data/Schema.h"
#include "jobs/Copies.h"
#include "jobs/ShopSettings.h"
#include "office/common/CsvImport.h"
#include "office/common/PagedTableModel.h"
#include "office/pages/FilmsPage.h"
#include "office/pages/PrintSettingsPage.h"
#include "reports/Labels.h"
#include "support/DesignNames.h"
#include "support/Files.h"
#include "support/TestShop.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace osmira;
using osmira::office::CsvImportDialog;
using osmira::office::FilmsPage;
using osmira::office::PagedTableModel;
using osmira::office::PrintSettingsPage;
using osmira::test::control;
using osmira::test::TestShop;

namespace {

// Drives the back office's films page, its CSV import window and the print settings page over a
// TestShop, pressing buttons found by object name and reading the shop's films table back to see
// what was really written. Helpers fill the shop either through the store's bulk insert, for
// thousands of films, or film by film, and build CSV files whose row n lands on file line n + 1
// after the header. The page reads and saves on its own thread, so each press is followed by a
// wait on the model's isReading, the page's saving or the dialog's running before anything is
// compared. TestShop's message, input and file services are loaded with answers before the press
// that asks, and what they were asked or told is checked afterwards.
const QString kFilms = QString::fromUtf8(schema::kFilms);

// What the page shows in the list: the barcode column of every row.
QStringList listedBarcodes(const FilmsPage& page)
{
    // The page's model, not the view, so rows count here as soon as the reading thread has handed
    // them over, shown or not.
    const auto* model = page.model();
    QStringList out;
    // Column 0 is the barcode; rows come in the order the model holds them, which the tests rely
    // on (insertion order for the shop's films).
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, 0).data().toString();
    return out;
}

// Every press that makes the page read again (a search, show all, a save that refreshes the list)
// must be followed by this before rows are compared, or the old rows would be read.
void waitForList(const FilmsPage& page)
{
    // QTRY_VERIFY keeps the event loop running while it polls, up to its default timeout, so the
    // reading thread's rows can reach the model meanwhile.
    QTRY_VERIFY(!page.model()->isReading());
}

// Presses 「儲存」 and waits for the page's thread to write or refuse the film; false when it never ends.
bool saved(FilmsPage& page)
{
    // The click returns at once; the save goes on the page's thread.
    control<QPushButton>(page, "saveFilmButton")->click();
    // qWaitFor processes events while it waits, so the thread's answer reaches the page; after 30
    // s it gives up and returns false, which the callers turn into a failed QVERIFY rather than a
    // hang.
    return QTest::qWaitFor([&] { return !page.saving(); }, 30000);
}

// Films B1, B2, ... titled 影片 1, 影片 2, ..., through the store's bulk insert.
void addManyFilms(TestShop& shop, int films)
{
    // Goes straight to the store, not through the page, so that 25000 films are written quickly
    // before any page exists.
    Store& store = shop.db().store();
    // One transaction for all rows; nothing is seen by other connections until the commit below.
    Transaction tx(store);
    auto rows = store.bulkInsert(schema::table(kFilms));
    // For i = 3 the row is B3, 影片 3, 1, DVD, 3, 2026/1/1, in the column order of the films table
    // as the CSV header lists it.
    for (int i = 1; i <= films; ++i)
        rows->add({QStringLiteral("B%1").arg(i), QStringLiteral("影片 %1").arg(i), QStringLiteral("1"),
                   QStringLiteral("DVD"), QStringLiteral("3"), QStringLiteral("2026/1/1")});
    // The inserter is ended before the commit, so it is finished with its rows when the
    // transaction commits.
    rows.reset();
    tx.commit();
}

// The six columns in the order the import expects, with the CRLF line ends a spreadsheet writes.
const QByteArray kHeader = "條碼,片名,計片點數,DVD or VCD,租約天數,出片日期\r\n";

// A CSV file of films: the header, then rows (film, numbered) for n = first..last.
QByteArray csvFilms(int first, int last, const std::function<QString(int)>& row)
{
    QByteArray bytes = kHeader;
    for (int n = first; n <= last; ++n)
        bytes += row(n).toUtf8() + "\r\n";
    return bytes;
}

// The owner presses 「匯入 CSV」 and chooses path in the file dialog: the import window, once it has read the file's
// encoding.
CsvImportDialog* openImport(FilmsPage& page, TestShop& shop, const QString& path)
{
    // The fake file dialog answers with this path at the next question; it also records the
    // question, which the CSV test checks.
    shop.files.answers = {path};
    // Pressing the button makes the page create the import window as its child.
    control<QPushButton>(page, "importCsvButton")->click();
    // Found by object name among the page's children; null when the page opened no window.
    auto* dialog = page.findChild<CsvImportDialog*>(QStringLiteral("filmImportDialog"));
    // The window reads the file to guess its encoding before it can start; a window still busy
    // after 30 s is taken as no window.
    if (dialog && !QTest::qWaitFor([&] { return !dialog->running(); }, 30000))
        return nullptr;
    return dialog;
}

// Presses 「開始匯入」 and waits for the import to end; false when it never does.
bool imports(CsvImportDialog& dialog)
{
    // The start button is the only way in; the window then writes on its own thread.
    control<QPushButton>(dialog, "startImportButton")->click();
    // A long timeout because the import may write thousands of rows.
    return QTest::qWaitFor([&] { return !dialog.running(); }, 60000);
}

// A few films with barcodes of several alphabets.
void addFewFilms(TestShop& shop)
{
    // Four films in all, listed in this order: M001 is row 0, ÉΣ-01 row 1, Ｍ００２ row 2, X9 row 3,
    // as the tests below index them.
    shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("M001")},
                  {QStringLiteral("片名"), QStringLiteral("星際大戰")},
                  {QStringLiteral("計片點數"), QStringLiteral("1")},
                  {QStringLiteral("DVD or VCD"), QStringLiteral("DVD")},
                  {QStringLiteral("租約天數"), QStringLiteral("3")},
                  {QStringLiteral("出片日期"), QStringLiteral("2026/11/1")}});
    // Non-ASCII capitals, to show that case folding is not limited to ASCII.
    shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("ÉΣ-01")},
                  {QStringLiteral("片名"), QStringLiteral("Amélie")},
                  {QStringLiteral("計片點數"), QStringLiteral("2")}});
    // Full-width letters and digits: found by a half-width search and refused on a label.
    shop.addFilm(
        {{QStringLiteral("條碼"), QStringLiteral("Ｍ００２")}, {QStringLiteral("片名"), QStringLiteral("星星")}});
    shop.addFilm({{QStringLiteral("條碼"), QStringLiteral("X9")}, {QStringLiteral("片名"), QStringLiteral("海角")}});
}

} // namespace

class TestOfficeFilms : public QObject {
    Q_OBJECT

private slots:
    // With twenty pieces in the shop, one piece shown and one more after scrolling is far from the
    // end, so atEnd and the count below do not hold only by chance.
    void listOpensOnItsFirstPieceAndReadsOnAsScrolled()
    {
        TestShop shop;
        const int films = 20 * PagedTableModel::kPiece;
        addManyFilms(shop, films);

        FilmsPage page(shop.services());
        // The page is there before any row is: the rows come from the reading thread.
        QCOMPARE(page.model()->rowCount(), 0);
        QVERIFY(page.model()->isReading());
        waitForList(page);
        // The first read brings exactly one piece, however many films the shop has.
        QCOMPARE(page.model()->rowCount(), PagedTableModel::kPiece);
        QVERIFY(!page.model()->atEnd());
        QCOMPARE(listedBarcodes(page).first(), QStringLiteral("B1"));
        QCOMPARE(control<QLabel>(page, "filmsStatusLabel")->text(),
                 QStringLiteral("已列出 %1 部，往下捲動看更多").arg(PagedTableModel::kPiece));

        // Scrolling to the end of what is shown brings the next piece, in row order.
        page.resize(900, 500);
        // Shown and sized so that the view has a real bottom to scroll to; the view asks the model
        // for more only when it is shown.
        page.show();
        auto* table = control<QTableView>(page, "filmsTable");
        table->scrollToBottom();
        // Polled, as the second piece comes from the reading thread after the scroll.
        QTRY_COMPARE(page.model()->rowCount(), 2 * PagedTableModel::kPiece);
        waitForList(page);
        QCOMPARE(listedBarcodes(page).at(PagedTableModel::kPiece),
                 QStringLiteral("B%1").arg(PagedTableModel::kPiece + 1));
        // Two pieces only: scrolling once does not read the whole table.
        QVERIFY(page.model()->rowCount() < films);
    }

    void titleSearchReadsOnUntilItHasItsRows()
    {
        // The matches lie past the rows one reading round looks at: the search reads on, round after round,
        // saying how far it has come, until it has them or the table ends.
        TestShop shop;
        // Enough films that the matches lie beyond the rows one reading round looks at.
        addManyFilms(shop, 25000);
        FilmsPage page(shop.services());
        waitForList(page);
        // Watches every start and end of a reading round; its arguments carry whether a round is
        // running and how many films have been looked at so far.
        QSignalSpy rounds(page.model(), &PagedTableModel::readingChanged);
        control<QComboBox>(page, "filmSearchKind")->setCurrentIndex(1);
        // Index 1 is the title search. The ? stands for one character, so the pattern matches 影片
        // 24000 to 影片 24009 only: 影片 2400 is a character short and nothing has six digits.
        control<QLineEdit>(page, "filmSearchEdit")->setText(QStringLiteral("影片 2400?"));
        control<QPushButton>(page, "filmSearchButton")->click();
        waitForList(page);
        QStringList expected;
        for (int i = 24000; i <= 24009; ++i)
            expected << QStringLiteral("B%1").arg(i);
        QCOMPARE(listedBarcodes(page), expected);
        // The search has looked at the whole table, so there is nothing more to fetch.
        QVERIFY(page.model()->atEnd());
        QCOMPARE(control<QLabel>(page, "filmsStatusLabel")->text(), QStringLiteral("共 10 部"));
        // More than one round, each telling how many films it has looked at.
        QVERIFY2(rounds.size() >= 3, qPrintable(QString::number(rounds.size())));
        // The last signal ends the reading, having looked at all 25000 films.
        QCOMPARE(rounds.last().at(0).toBool(), false);
        QCOMPARE(rounds.last().at(1).toLongLong(), 25000);
    }

    void aShopThatCannotBeReadIsSaidNotCrashedOn()
    {
        // An empty temporary directory, so the shop file named below does not exist.
        QTemporaryDir dir;
        // The model is built directly, without a page, on that missing file; 0 and 1 name the
        // columns it shows.
        PagedTableModel model(dir.filePath(QStringLiteral("gone.mdb")), schema::table(kFilms), {0, 1});
        QSignalSpy failed(&model, &PagedTableModel::failed);
        // Setting the filter starts a read, which must fail.
        model.setFilter({});
        // Once only: a model that retried on its own would send more.
        QTRY_COMPARE(failed.size(), 1);
        // The message is there for the page to say to the owner.
        QVERIFY(!failed.first().at(0).toString().isEmpty());
        QTRY_VERIFY(!model.isReading());
        QCOMPARE(model.rowCount(), 0);
        // A view asks canFetchMore as it scrolls; true here would start one failing read after
        // another.
        QVERIFY(!model.canFetchMore(QModelIndex())); // no loop of failing reads
    }

    void searchFindsAsTheDeskFinds_data()
    {
        QTest::addColumn<int>("kind"); // 0 barcode, 1 title
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("listed");

        // Each row is searched over the four films of addFewFilms; listed is the barcodes the list
        // must then hold, in their row order.
        QTest::newRow("barcode, ASCII letters in the other case") << 0 << QStringLiteral("m001") << QStringList{"M001"};
        QTest::newRow("barcode, letters beyond ASCII in the other case")
            << 0 << QStringLiteral("éσ-01") << QStringList{QStringLiteral("ÉΣ-01")};
        QTest::newRow("barcode, full-width letters")
            << 0 << QStringLiteral("ｍ００２") << QStringList{QStringLiteral("Ｍ００２")};
        QTest::newRow("barcode, spaces around as a reader may type")
            << 0 << QStringLiteral("  x9 ") << QStringList{QStringLiteral("X9")};
        // A barcode search matches whole barcodes only, so M00 finds nothing, not M001.
        QTest::newRow("barcode, whole text only") << 0 << QStringLiteral("M00") << QStringList{};
        // A title search matches a part: 星 is in 星際大戰 and 星星, not in Amélie or 海角.
        QTest::newRow("title, a part of it")
            << 1 << QStringLiteral("星") << QStringList{QStringLiteral("M001"), QStringLiteral("Ｍ００２")};
        QTest::newRow("title, letter case beyond ASCII")
            << 1 << QStringLiteral("AMÉLIE") << QStringList{QStringLiteral("ÉΣ-01")};
        // 星? is the whole title: 星 and one more character, so 星星 matches and the four-character
        // 星際大戰 does not.
        QTest::newRow("title, a pattern of the desk's kind")
            << 1 << QStringLiteral("星?") << QStringList{QStringLiteral("Ｍ００２")};
    }

    void searchFindsAsTheDeskFinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QStringList, listed);
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);
        // All four films listed before searching, so the search is what narrows them.
        QCOMPARE(page.model()->rowCount(), 4);

        control<QComboBox>(page, "filmSearchKind")->setCurrentIndex(kind);
        control<QLineEdit>(page, "filmSearchEdit")->setText(typed);
        control<QPushButton>(page, "filmSearchButton")->click();
        waitForList(page);
        QCOMPARE(listedBarcodes(page), listed);

        // Show all drops the search, bringing back all four films.
        control<QPushButton>(page, "filmShowAllButton")->click();
        waitForList(page);
        QCOMPARE(page.model()->rowCount(), 4);
    }

    void barcodeReaderTypingMovesOnToTheTitle()
    {
        TestShop shop;
        FilmsPage page(shop.services());
        waitForList(page);
        auto* barcode = control<QLineEdit>(page, "filmBarcodeEdit");
        barcode->setFocus();
        // Spaces around, as a reader may send them.
        QTest::keyClicks(barcode, QStringLiteral(" 4710001 "));
        // Enter is what a barcode reader sends after the code.
        QTest::keyClick(barcode, Qt::Key_Return);
        // Trimmed in the box on Enter.
        QCOMPARE(barcode->text(), QStringLiteral("4710001"));
        QCOMPARE(page.focusWidget(), control<QLineEdit>(page, "filmTitleEdit"));
        QCOMPARE(shop.count(kFilms), 0); // Enter only ends the barcode; the save button saves
    }

    void addedFilmIsWrittenAsTheImportWritesIt()
    {
        TestShop shop;
        // The fake clock sets today, which the new film's release date box starts from.
        shop.clock.day = QDate(2026, 12, 13);
        FilmsPage page(shop.services());
        waitForList(page);
        QCOMPARE(control<QDateEdit>(page, "filmReleaseDateEdit")->date(), QDate(2026, 12, 13));
        QVERIFY(control<QDateEdit>(page, "filmReleaseDateEdit")->calendarPopup());

        QTest::keyClicks(control<QLineEdit>(page, "filmBarcodeEdit"), QStringLiteral("4710001"));
        QTest::keyClick(control<QLineEdit>(page, "filmBarcodeEdit"), Qt::Key_Return);
        control<QLineEdit>(page, "filmTitleEdit")->setText(QStringLiteral("海角七號"));
        // Leading zero given on purpose: the form writes the number as the import does, 02
        // becoming 2.
        control<QLineEdit>(page, "filmPointsEdit")->setText(QStringLiteral("02")); // the import writes 2
        control<QComboBox>(page, "filmKindCombo")->setCurrentText(QStringLiteral("VCD"));
        control<QLineEdit>(page, "filmDaysEdit")->setText(QStringLiteral("3"));
        control<QDateEdit>(page, "filmReleaseDateEdit")->setDate(QDate(2008, 8, 22));
        QVERIFY(saved(page));

        QCOMPARE(shop.count(kFilms), 1);
        const qint64 id = shop.lastRowId(kFilms);
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("條碼")), QStringLiteral("4710001"));
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("片名")), QStringLiteral("海角七號"));
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("計片點數")), QStringLiteral("2"));
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("DVD or VCD")), QStringLiteral("VCD"));
        // The date is written as year/month/day without leading zeros, 2008-08-22 becoming
        // 2008/8/22.
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("出片日期")), QStringLiteral("2008/8/22"));
        QCOMPARE(control<QLabel>(page, "filmFormStatus")->text(), QStringLiteral("已新增影片。"));
        // The list was at its end: the new film shows there.
        QTRY_COMPARE(listedBarcodes(page), QStringList{QStringLiteral("4710001")});
        // Nothing went to a message box; the outcome is said on the form's status line.
        QVERIFY(shop.messages.informed.isEmpty());
    }

    // The form waits disabled while it saves; the keys go back where they were after, so that the owner can go on
    // from the keyboard (to 「新增影片」 and the next film) without reaching for the mouse.
    void theKeyboardStaysWithTheFormAfterASave()
    {
        TestShop shop;
        FilmsPage page(shop.services());
        // Shown and made the active window, since keyboard focus only moves inside an active
        // window.
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        waitForList(page);
        auto* barcode = control<QLineEdit>(page, "filmBarcodeEdit");
        barcode->setFocus();
        QTest::keyClicks(barcode, QStringLiteral("4710001"));
        QTest::keyClick(barcode, Qt::Key_Return);
        control<QLineEdit>(page, "filmTitleEdit")->setText(QStringLiteral("海角七號"));
        auto* save = control<QPushButton>(page, "saveFilmButton");
        save->setFocus();
        // Space presses the focused button, as the owner at the keyboard would.
        QTest::keyClick(save, Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        QCOMPARE(control<QLabel>(page, "filmFormStatus")->text(), QStringLiteral("已新增影片。"));
        // The save button has the focus back even though the form was disabled in between, which
        // would have taken the focus from it.
        QCOMPARE(QApplication::focusWidget(), save);
    }

    void refusedValueIsSaidBesideItsBoxAndNothingIsWritten_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusalLabel");
        QTest::addColumn<QString>("refusal");

        // box is the one box given a bad value; refusalLabel is the label beside it that must then
        // show refusal word for word.
        QTest::newRow("points not a number") << "filmPointsEdit" << QStringLiteral("兩點") << "filmPointsError"
                                             << QStringLiteral("「計片點數」不是數字：「兩點」");
        QTest::newRow("contract days not a number") << "filmDaysEdit" << QStringLiteral("3天") << "filmDaysError"
                                                    << QStringLiteral("「租約天數」不是數字：「3天」");
        QTest::newRow("title holding the log's separator")
            << "filmTitleEdit" << QStringLiteral("A~B") << "filmTitleError"
            << QStringLiteral("「片名」不可以含有「~」（租片記錄用它分隔片名）：「A~B」");
        // The shop has M001, so m001 counts as the same barcode; the message quotes what was
        // typed.
        QTest::newRow("barcode the shop has, in the other case")
            << "filmBarcodeEdit" << QStringLiteral("m001") << "filmBarcodeError"
            << QStringLiteral("條碼「m001」已在資料表中");
        // Spaces only count as empty, as the barcode is trimmed first.
        QTest::newRow("barcode empty") << "filmBarcodeEdit" << QStringLiteral("   ") << "filmBarcodeError"
                                       << QStringLiteral("「條碼」是空的");
        // The tab is shown as its code point both in the rule and in the quoted value, since it
        // would not be seen otherwise.
        QTest::newRow("barcode with a control character")
            << "filmBarcodeEdit" << QStringLiteral("A\tB") << "filmBarcodeError"
            << QStringLiteral("「條碼」含有看不見的控制字元 <U+0009>，櫃台無法輸入：「A<U+0009>B」");
    }

    void refusedValueIsSaidBesideItsBoxAndNothingIsWritten()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, refusalLabel);
        QFETCH(QString, refusal);
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);

        // A new film, so the save is an insert, not an edit of a listed film.
        control<QPushButton>(page, "newFilmButton")->click();
        // Every box is first given a valid value, then one box is overwritten below, so the
        // refusal can only come from that box.
        control<QLineEdit>(page, "filmBarcodeEdit")->setText(QStringLiteral("NEW-1"));
        control<QLineEdit>(page, "filmTitleEdit")->setText(QStringLiteral("新片"));
        control<QLineEdit>(page, "filmPointsEdit")->setText(QStringLiteral("1"));
        control<QLineEdit>(page, "filmDaysEdit")->setText(QStringLiteral("3"));
        control<QLineEdit>(page, qPrintable(box))->setText(typed);
        // saved is true once the page has finished, a refusal included; nothing is known yet about
        // what was written.
        QVERIFY(saved(page));

        // Still the four films of addFewFilms: the refusal wrote nothing.
        QCOMPARE(shop.count(kFilms), 4);
        auto* label = control<QLabel>(page, qPrintable(refusalLabel));
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), refusal);
        // Only that box is refused.
        for (const char* other : {"filmBarcodeError", "filmTitleError", "filmPointsError", "filmKindError",
                                  "filmDaysError", "filmReleaseDateError", "filmFormError"})
            if (refusalLabel != QLatin1String(other))
                QVERIFY2(control<QLabel>(page, other)->isHidden(), other);
        QVERIFY(shop.messages.informed.isEmpty());
    }

    // Typed values may hold "；", corner brackets and the very words of other refusals: each box still gets
    // exactly its own sentences, and a box with nothing wrong says nothing.
    void eachBoxGetsExactlyItsOwnRefusal_data()
    {
        // Each row fills all four boxes itself; said names every label that must show text and the
        // exact text.
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("days");
        // What each refusal label says afterwards, by its name; a label not named stays hidden.
        QTest::addColumn<QVariantMap>("said");

        // Points that quote the title's box name: only the points label speaks, and the title
        // label stays hidden though its name appears in the text.
        QTest::newRow("points naming the title's box")
            << "NEW-1"
            << "新片" << QStringLiteral("1；「片名」x") << "3"
            << QVariantMap{{"filmPointsError", QStringLiteral("「計片點數」不是數字：「1；「片名」x」")}};
        QTest::newRow("title holding a taken barcode's sentence")
            << "NEW-1" << QStringLiteral("~；條碼「M001」已在資料表中") << "1"
            << "3"
            << QVariantMap{{"filmTitleError",
                            QStringLiteral(
                                "「片名」不可以含有「~」（租片記錄用它分隔片名）：「~；條碼「M001」已在資料表中」")}};
        // m001 repeats M001; points and days are not numbers. Each label quotes only its own box's
        // value, although each value reads like another box's refusal.
        QTest::newRow("three boxes, each quoting another's refusal")
            << "m001"
            << "新片" << QStringLiteral("「租約天數」是空的") << QStringLiteral("3；「條碼」是空的")
            << QVariantMap{{"filmBarcodeError", QStringLiteral("條碼「m001」已在資料表中")},
                           {"filmPointsError", QStringLiteral("「計片點數」不是數字：「「租約天數」是空的」")},
                           {"filmDaysError", QStringLiteral("「租約天數」不是數字：「3；「條碼」是空的」")}};
        // Two spaces are an empty barcode; 計片點數「1」 is no number of days, though it names the
        // points box and a valid points value.
        QTest::newRow("empty barcode, title and days quoting the points' rule")
            << "  " << QStringLiteral("~；「計片點數」不是數字") << "1" << QStringLiteral("計片點數「1」")
            << QVariantMap{
                   {"filmBarcodeError", QStringLiteral("「條碼」是空的")},
                   {"filmTitleError",
                    QStringLiteral("「片名」不可以含有「~」（租片記錄用它分隔片名）：「~；「計片點數」不是數字」")},
                   {"filmDaysError", QStringLiteral("「租約天數」不是數字：「計片點數「1」」")}};
    }

    void eachBoxGetsExactlyItsOwnRefusal()
    {
        QFETCH(QString, barcode);
        QFETCH(QString, title);
        QFETCH(QString, points);
        QFETCH(QString, days);
        QFETCH(QVariantMap, said);
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);

        control<QPushButton>(page, "newFilmButton")->click();
        control<QLineEdit>(page, "filmBarcodeEdit")->setText(barcode);
        control<QLineEdit>(page, "filmTitleEdit")->setText(title);
        control<QLineEdit>(page, "filmPointsEdit")->setText(points);
        control<QLineEdit>(page, "filmDaysEdit")->setText(days);
        QVERIFY(saved(page));

        QCOMPARE(shop.count(kFilms), 4);
        for (const char* name : {"filmBarcodeError", "filmTitleError", "filmPointsError", "filmKindError",
                                 "filmDaysError", "filmReleaseDateError", "filmFormError"}) {
            // Checks all seven labels, named or not, so an unnamed label must be hidden and its
            // text empty, as value() gives an empty string for a name not in said.
            const auto* label = control<QLabel>(page, name);
            // Hidden exactly when said does not name the label.
            QCOMPARE(label->isHidden(), !said.contains(QLatin1String(name)));
            QCOMPARE(label->text(), said.value(QLatin1String(name)).toString());
        }
    }

    // A film is removed after the question, unless a member's rentals log shows it out.
    void removeTakesTheFilmOnlyWhenNobodyHasItOut_data()
    {
        QTest::addColumn<QString>("rentalsLog");
        QTest::addColumn<QString>("said");
        QTest::addColumn<int>("films");

        // With no log, removing leaves three films; with the log, the refusal names the member and
        // all four stay.
        QTest::newRow("nobody has it") << QString() << QStringLiteral("已刪除影片「星際大戰」。") << 3;
        QTest::newRow("a member has it out")
            << QStringLiteral(" ~星際大戰2026/11/2")
            << QStringLiteral("影片「星際大戰」還在會員「C1」的租片記錄中（尚未歸還），不能刪除。") << 4;
    }

    void removeTakesTheFilmOnlyWhenNobodyHasItOut()
    {
        QFETCH(QString, rentalsLog);
        QFETCH(QString, said);
        QFETCH(int, films);
        TestShop shop;
        addFewFilms(shop);
        // The member has only an id and the rentals log; the check reads the log, not any copy
        // record.
        shop.addCustomer({{QStringLiteral("客戶"), QStringLiteral("C1")}, {QStringLiteral("租片"), rentalsLog}});
        FilmsPage page(shop.services());
        waitForList(page);
        // Row 0 is 星際大戰, the film to remove.
        control<QTableView>(page, "filmsTable")->setCurrentIndex(page.model()->index(0, 0));
        // Yes to the question; in both rows the question is asked once, the member's log
        // notwithstanding.
        shop.messages.answers = {MessageBox::Answer::Yes};
        control<QPushButton>(page, "removeFilmButton")->click();
        // Removing, like saving, runs on the page's thread.
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        QCOMPARE(shop.messages.asked.size(), 1);
        QCOMPARE(control<QLabel>(page, "filmFormStatus")->text(), said);
        QCOMPARE(shop.count(kFilms), films);
    }

    void editWritesOnlyWhatTheFilmStillHolds_data()
    {
        QTest::addColumn<QString>("elsewhereColumn");
        QTest::addColumn<QString>("elsewhereValue");
        QTest::addColumn<bool>("refused");

        // Another desk wrote the very column the owner changes: refused, the other's title stays.
        QTest::newRow("same column changed elsewhere")
            << QStringLiteral("片名") << QStringLiteral("別處的片名") << true;
        // Another column changed elsewhere: the owner's title is written and the other's points are kept.
        QTest::newRow("another column changed elsewhere") << QStringLiteral("計片點數") << QStringLiteral("9") << false;
    }

    void editWritesOnlyWhatTheFilmStillHolds()
    {
        QFETCH(QString, elsewhereColumn);
        QFETCH(QString, elsewhereValue);
        QFETCH(bool, refused);
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);
        auto* table = control<QTableView>(page, "filmsTable");
        // Choosing row 0 loads 星際大戰 into the form.
        table->setCurrentIndex(page.model()->index(0, 0));
        auto* title = control<QLineEdit>(page, "filmTitleEdit");
        QCOMPARE(title->text(), QStringLiteral("星際大戰"));
        // The row's id in the films table, used to read the row back directly.
        const qint64 id = page.model()->rowId(0);

        // Written directly to the shop after the form was loaded, as another desk would, so the
        // form's copy is out of date for that one column.
        shop.writeElsewhere(QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                                .arg(schema::quoted(kFilms), schema::quoted(elsewhereColumn)),
                            {elsewhereValue, QString::number(id)});
        title->setText(QStringLiteral("星際大戰 四部曲"));
        QVERIFY(saved(page));

        // The other desk's value survives in both rows.
        QCOMPARE(shop.value(kFilms, id, elsewhereColumn), elsewhereValue);
        if (refused) {
            QCOMPARE(shop.messages.informed.size(), 1);
            // A message box tells the owner in the refused row; nothing of the form's title was
            // written.
            QVERIFY2(shop.messages.informed.first().startsWith(QStringLiteral("這筆資料已在別處變更")),
                     qPrintable(shop.messages.informed.first()));
            // The form shows what the shop holds now.
            QCOMPARE(title->text(), elsewhereValue);
            QCOMPARE(page.model()->index(0, 1).data().toString(), elsewhereValue);
        } else {
            QVERIFY(shop.messages.informed.isEmpty());
            QCOMPARE(shop.value(kFilms, id, QStringLiteral("片名")), QStringLiteral("星際大戰 四部曲"));
            // The form takes up the points written elsewhere after the save, so the owner sees the
            // row as the shop holds it.
            QCOMPARE(control<QLineEdit>(page, "filmPointsEdit")->text(), elsewhereValue);
            QCOMPARE(page.model()->index(0, 1).data().toString(), QStringLiteral("星際大戰 四部曲"));
        }
        // An edit never adds a row, refused or not.
        QCOMPARE(shop.count(kFilms), 4);
    }

    void typingIsNotDroppedWithoutAsking_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("the owner keeps the typing") << false;
        QTest::newRow("the owner drops it") << true;
    }

    void typingIsNotDroppedWithoutAsking()
    {
        QFETCH(bool, drop);
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);
        auto* table = control<QTableView>(page, "filmsTable");
        auto* title = control<QLineEdit>(page, "filmTitleEdit");
        table->setCurrentIndex(page.model()->index(0, 0));
        // Choosing a row with nothing typed asks nothing.
        QVERIFY(shop.messages.asked.isEmpty()); // nothing typed yet: no question
        title->setText(QStringLiteral("打了一半"));

        // Yes drops the typing, No keeps it.
        shop.messages.answers = {drop ? MessageBox::Answer::Yes : MessageBox::Answer::No};
        // Row 3 is 海角; moving there with unsaved typing asks first.
        table->setCurrentIndex(page.model()->index(3, 0));
        QCOMPARE(shop.messages.asked.size(), 1);
        QCOMPARE(shop.messages.asked.first().text, QStringLiteral("影片資料還沒有儲存，要放棄剛才輸入的內容嗎？"));
        // Dropped: the form shows 海角 from row 3; kept: the typing stays.
        QCOMPARE(title->text(), drop ? QStringLiteral("海角") : QStringLiteral("打了一半"));
        // With No the selection goes back to row 0, so the form and the list still agree.
        QCOMPARE(table->currentIndex().row(), drop ? 3 : 0);
        // Neither answer writes anything: the typing was never saved.
        QCOMPARE(shop.value(kFilms, page.model()->rowId(0), QStringLiteral("片名")), QStringLiteral("星際大戰"));

        // The same for a new film.
        title->setText(QStringLiteral("又打了"));
        shop.messages.answers = {MessageBox::Answer::No};
        // New film with unsaved typing asks too; No leaves the box as it was.
        control<QPushButton>(page, "newFilmButton")->click();
        QCOMPARE(title->text(), QStringLiteral("又打了"));
    }

    // A save waits for the shop on the page's own thread: the form is off meanwhile, and the window goes on.
    void savingRunsOffTheWindowsThread()
    {
        TestShop shop;
        FilmsPage page(shop.services());
        waitForList(page);
        control<QLineEdit>(page, "filmBarcodeEdit")->setText(QStringLiteral("4710001"));
        control<QLineEdit>(page, "filmTitleEdit")->setText(QStringLiteral("海角七號"));
        control<QPushButton>(page, "saveFilmButton")->click();
        // Back from the press before the shop answered: the form waits, disabled, and says so.
        QVERIFY(page.saving());
        QVERIFY(!control<QWidget>(page, "filmForm")->isEnabled());
        QCOMPARE(control<QLabel>(page, "filmFormStatus")->text(), QStringLiteral("儲存中…"));
        // Polled, as the thread's answer needs the event loop to arrive.
        QTRY_VERIFY(!page.saving());
        QVERIFY(control<QWidget>(page, "filmForm")->isEnabled());
        QCOMPARE(control<QLabel>(page, "filmFormStatus")->text(), QStringLiteral("已新增影片。"));
        QCOMPARE(shop.count(kFilms), 1);
    }

    // A CSV file chosen in the file dialog: its encoding found and shown, every row written, the list read again.
    void csvImportWritesEveryRowAndTheListShowsThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        // N2's title is quoted because it holds a comma; its days and date are left empty. Both
        // files hold the same rows and differ only in encoding.
        const QString rows = QStringLiteral("N1,夏日續集,1,DVD,3,2026/12/1\r\nN2,\"碁,裏\",2,VCD,,\r\n");
        // The byte-order mark tells UTF-8 apart before any text is read.
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray(QByteArray("\xEF\xBB\xBF") + kHeader + rows.toUtf8()) << QStringLiteral("UTF-8");
        // The same header and rows turned into Big5 bytes by Qt's encoder, so the window has to
        // tell Big5 from the bytes alone.
        QStringEncoder big5("Big5");
        QTest::newRow("Big5") << QByteArray(big5.encode(QString::fromUtf8(kHeader) + rows)) << QStringLiteral("Big5");
    }

    void csvImportWritesEveryRowAndTheListShowsThem()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        TestShop shop;
        addFewFilms(shop);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("新片.csv"));
        // Written as raw bytes, so the window reads exactly the encoding under test.
        test::writeBytes(path, bytes);
        FilmsPage page(shop.services());
        waitForList(page);

        CsvImportDialog* dialog = openImport(page, shop, path);
        QVERIFY(dialog);
        QCOMPARE(shop.files.asked.size(), 1);
        // The file dialog was asked to open a file, not to save one, with a CSV filter.
        QCOMPARE(shop.files.asked.first().kind, QStringLiteral("open"));
        QVERIFY(shop.files.asked.first().filter.contains(QStringLiteral("*.csv")));
        // The encoding the window found from the bytes, shown before anything is written.
        QCOMPARE(control<QComboBox>(*dialog, "importEncodingCombo")->currentText(), encoding);
        QCOMPARE(shop.count(kFilms), 4); // nothing before 「開始匯入」

        QVERIFY(imports(*dialog));
        // Two rows, named with the table they went to and the encoding read.
        QCOMPARE(control<QLabel>(*dialog, "importStatus")->text(),
                 QStringLiteral("已匯入 2 筆影片資料到「VCD-影片記錄」（%1 編碼）。").arg(encoding));
        // The error list stays hidden when no row was refused.
        QVERIFY(control<QPlainTextEdit>(*dialog, "importErrors")->isHidden());
        QCOMPARE(shop.count(kFilms), 6);
        // Rows go in in file order, so the last row written is N2 and the one before it N1.
        const qint64 last = shop.lastRowId(kFilms);
        QCOMPARE(shop.value(kFilms, last, QStringLiteral("條碼")), QStringLiteral("N2"));
        QCOMPARE(shop.value(kFilms, last, QStringLiteral("片名")), QStringLiteral("碁,裏")); // quoted in the file
        QCOMPARE(shop.value(kFilms, last - 1, QStringLiteral("片名")), QStringLiteral("夏日續集"));
        // Written once: the same file again could only be refused.
        QVERIFY(!control<QPushButton>(*dialog, "startImportButton")->isEnabled());
        QTRY_VERIFY(!page.model()->isReading());
        // The page reads its list again after the import: four old films and two new.
        QTRY_COMPARE(listedBarcodes(page).size(), 6);
        QVERIFY(listedBarcodes(page).contains(QStringLiteral("N2")));
        QVERIFY(shop.messages.informed.isEmpty());
    }

    // All or nothing, as on the command line: the refused rows with their lines, the first 20 and then how many more.
    void csvWithErrorsWritesNothingAndListsThemWithLines()
    {
        TestShop shop;
        addFewFilms(shop);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("films.csv"));
        // Line 2 repeats a film of the shop (other letter case); every third line after has points that do not read.
        test::writeBytes(path, csvFilms(1, 75, [](int n) {
                             if (n == 1)
                                 return QStringLiteral("m001,重複,1,DVD,3,");
                             return QStringLiteral("C%1,片%1,%2,DVD,3,")
                                 .arg(n)
                                 .arg(n % 3 == 0 ? QStringLiteral("兩點") : QStringLiteral("1"));
                         }));
        FilmsPage page(shop.services());
        waitForList(page);
        CsvImportDialog* dialog = openImport(page, shop, path);
        QVERIFY(dialog);
        QVERIFY(imports(*dialog));

        // One refused row keeps all 75 others from being written.
        QCOMPARE(shop.count(kFilms), 4);
        QCOMPARE(control<QLabel>(*dialog, "importStatus")->text(),
                 QStringLiteral("沒有匯入任何資料：26 列有錯誤（見上方），請修正後再匯入整個檔案。"));
        auto* errors = control<QPlainTextEdit>(*dialog, "importErrors");
        QVERIFY(!errors->isHidden());
        const QStringList lines = errors->toPlainText().split(u'\n');
        // Twenty refused rows and one closing line.
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.at(0), QStringLiteral("第 2 行：條碼「m001」已在資料表中"));
        QCOMPARE(lines.at(1), QStringLiteral("第 4 行：「計片點數」不是數字：「兩點」"));
        QCOMPARE(lines.at(19), QStringLiteral("第 58 行：「計片點數」不是數字：「兩點」"));
        // The six not listed are n = 60, 63, 66, 69, 72 and 75.
        QCOMPARE(lines.at(20), QStringLiteral("……另有 6 列錯誤沒有列出（只列出前 20 列）。"));
        // The owner may mend the file and go again.
        QVERIFY(control<QPushButton>(*dialog, "startImportButton")->isEnabled());
    }

    // The encoding is the owner's to change: a Big5 file taken as UTF-8 is refused at its first bad byte.
    void theChosenEncodingIsTheOneRead()
    {
        TestShop shop;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big5.csv"));
        QStringEncoder big5("Big5");
        test::writeBytes(path, big5.encode(QString::fromUtf8(kHeader) + QStringLiteral("N1,夏日續集,1,DVD,3,\r\n")));
        FilmsPage page(shop.services());
        waitForList(page);
        CsvImportDialog* dialog = openImport(page, shop, path);
        QVERIFY(dialog);
        auto* combo = control<QComboBox>(*dialog, "importEncodingCombo");
        // Found as Big5 from the bytes, then overridden by the owner.
        QCOMPARE(combo->currentText(), QStringLiteral("Big5"));
        combo->setCurrentText(QStringLiteral("UTF-8"));
        QVERIFY(imports(*dialog));
        const QString said = control<QLabel>(*dialog, "importStatus")->text();
        // The status names the line and the encoding that could not read it.
        QVERIFY2(said.contains(QStringLiteral("第 1 行")) && said.contains(QStringLiteral("UTF-8")), qPrintable(said));
        // The shop had no films, and the refused file added none.
        QCOMPARE(shop.count(kFilms), 0);
    }

    // 「取消」 while the rows go in: nothing of them stays, and the window says so.
    void cancelledImportWritesNothing()
    {
        TestShop shop;
        addFewFilms(shop);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.csv"));
        // Thirty thousand rows, so the import is still running when 「取消」 is pressed right after
        // 「開始匯入」.
        test::writeBytes(path, csvFilms(1, 30000, [](int n) { return QStringLiteral("K%1,片%1,1,DVD,3,").arg(n); }));
        FilmsPage page(shop.services());
        waitForList(page);
        CsvImportDialog* dialog = openImport(page, shop, path);
        QVERIFY(dialog);
        control<QPushButton>(*dialog, "startImportButton")->click();
        // Checked at once after the click: the writing has begun on the window's thread.
        QVERIFY(dialog->running());
        // The window cannot be closed while rows go in; only cancel stops them.
        QVERIFY(!control<QPushButton>(*dialog, "closeImportButton")->isEnabled());
        control<QPushButton>(*dialog, "cancelImportButton")->click();
        // Cancelling waits for the thread to stop and undo; a long timeout, as the rows written so
        // far must be taken back.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->running(), 60000);
        QCOMPARE(control<QLabel>(*dialog, "importStatus")->text(), QStringLiteral("已取消，沒有做任何更動。"));
        // None of the rows written before the cancel stayed.
        QCOMPARE(shop.count(kFilms), 4);
        // Closing the window is possible again, and the page imports again.
        control<QPushButton>(*dialog, "closeImportButton")->click();
        // Polled, as the window goes only once the event loop has run after the close.
        QTRY_VERIFY(!page.findChild<CsvImportDialog*>(QStringLiteral("filmImportDialog")));
    }

    void editKeepsItsOwnBarcodeAndChecksTheRest()
    {
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);
        // Row 0 is M001, 星際大戰.
        control<QTableView>(page, "filmsTable")->setCurrentIndex(page.model()->index(0, 0));
        const qint64 id = page.model()->rowId(0);

        // Its own barcode in the other case is no repeat; the points go through the import's number rule.
        control<QLineEdit>(page, "filmBarcodeEdit")->setText(QStringLiteral("m001"));
        // 007 is written as 7, as the import writes points.
        control<QLineEdit>(page, "filmPointsEdit")->setText(QStringLiteral("007"));
        QVERIFY(saved(page));
        // An edit says 已儲存, where a new film says 已新增影片.
        QCOMPARE(control<QLabel>(page, "filmFormStatus")->text(), QStringLiteral("已儲存。"));
        // Written as typed, in the new case: the repeat check skips the film's own row.
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("條碼")), QStringLiteral("m001"));
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("計片點數")), QStringLiteral("7"));

        // Another film's barcode is refused, and nothing of the edit is written.
        control<QLineEdit>(page, "filmBarcodeEdit")->setText(QStringLiteral("x9"));
        control<QLineEdit>(page, "filmPointsEdit")->setText(QStringLiteral("8"));
        QVERIFY(saved(page));
        QCOMPARE(control<QLabel>(page, "filmBarcodeError")->text(), QStringLiteral("條碼「x9」已在資料表中"));
        // Neither the barcode nor the valid points of this second edit were written.
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("條碼")), QStringLiteral("m001"));
        QCOMPARE(shop.value(kFilms, id, QStringLiteral("計片點數")), QStringLiteral("7"));
        QCOMPARE(shop.count(kFilms), 4);
    }

    // 「新增拷貝」 copies the film in the form with the series' next barcodes, and leaves them chosen for their labels.
    void newCopiesTakeTheSeriesAndAreChosenForLabels()
    {
        TestShop shop;
        addFewFilms(shop);
        // With a prefix set and no running number saved, the copies below are numbered from 1.
        jobs::saveShopSettings(shop.db().store(), {{jobs::setting::kBarcodePrefix, {}, QStringLiteral("OS")},
                                                   {jobs::setting::kShopName, {}, QStringLiteral("好萊塢影視")}});
        FilmsPage page(shop.services());
        waitForList(page);
        auto* table = control<QTableView>(page, "filmsTable");
        table->setCurrentIndex(page.model()->index(0, 0)); // 星際大戰
        // The fake input box answers 3 when the page asks how many copies.
        shop.input.answers = {QStringLiteral("3")};
        control<QPushButton>(page, "newCopiesButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        QVERIFY2(shop.messages.informed.isEmpty(), qPrintable(shop.messages.informed.join(u'\n')));
        // Four films and three copies.
        QCOMPARE(shop.count(kFilms), 7);
        // The prefix followed by the running number padded to six digits, as the print settings'
        // example HK000120 shows too.
        const QStringList copies = {QStringLiteral("OS000001"), QStringLiteral("OS000002"), QStringLiteral("OS000003")};
        // The copies are added after the four films, so they follow them in the list.
        QTRY_COMPARE(listedBarcodes(page).mid(4), copies);
        waitForList(page);
        // The labels of the copies the page left chosen, in barcode order.
        const auto labels = page.chosenLabels();
        // Compared with 3u because the size is unsigned.
        QCOMPARE(labels.size(), 3u);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            QCOMPARE(labels[i].barcode, copies.at(static_cast<qsizetype>(i)));
            QCOMPARE(labels[i].text, QStringLiteral("星際大戰"));
            // Each label carries the shop's name from the settings saved above.
            QCOMPARE(labels[i].shop, QStringLiteral("好萊塢影視"));
        }
        // The copy is the film's: its other columns too.
        QCOMPARE(shop.value(kFilms, shop.lastRowId(kFilms), QStringLiteral("租約天數")), QStringLiteral("3"));
    }

    void copiesCountRefusedWritesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("told");
        // An empty answer is a cancel: nothing is said and nothing written.
        QTest::newRow("cancelled") << QString() << false;
        QTest::newRow("zero") << QStringLiteral("0") << true;
        QTest::newRow("a word") << QStringLiteral("三") << true;
        // A thousand copies is refused, where three were accepted above.
        QTest::newRow("a thousand") << QStringLiteral("1000") << true;
    }

    void copiesCountRefusedWritesNothing()
    {
        QFETCH(QString, typed);
        QFETCH(bool, told);
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);
        control<QTableView>(page, "filmsTable")->setCurrentIndex(page.model()->index(0, 0));
        shop.input.answers = {typed};
        control<QPushButton>(page, "newCopiesButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        // A refused count is told once in a message box; a cancel is told nothing.
        QCOMPARE(shop.messages.informed.size(), told ? 1 : 0);
        QCOMPARE(shop.count(kFilms), 4);
    }

    // A film whose barcode a label cannot carry is told, with nothing printed.
    void fullWidthBarcodeIsToldNotPrinted()
    {
        TestShop shop;
        addFewFilms(shop);
        FilmsPage page(shop.services());
        waitForList(page);
        auto* table = control<QTableView>(page, "filmsTable");
        // Row 2 is Ｍ００２; selecting the row alone makes it the one film chosen for labels.
        table->selectRow(2); // Ｍ００２
        const auto labels = page.chosenLabels();
        QCOMPARE(labels.size(), 1u);
        // unprintableBarcode gives a non-empty reason for a barcode a label cannot carry, here the
        // full-width characters.
        QVERIFY(!jobs::unprintableBarcode(labels[0].barcode).isEmpty());
    }

    // The print settings: saved into the shop's settings; a save over another back office's change is refused and
    // the page shows what that one saved; lowering the running number asks first.
    void printSettingsSaveWhatTheyRead()
    {
        TestShop shop;
        PrintSettingsPage page(shop.services());
        control<QLineEdit>(page, "barcodePrefixEdit")->setText(QStringLiteral("HK"));
        control<QLineEdit>(page, "barcodeNextEdit")->setText(QStringLiteral("120"));
        // The example is built as the boxes are typed, before any save: the prefix and 120 padded
        // to six digits.
        QCOMPARE(control<QLabel>(page, "barcodeExampleLabel")->text(), QStringLiteral("HK000120"));
        auto* stock = control<QComboBox>(page, "labelStockSettingCombo");
        // The last kind of label stock in the list is a roll, whose width and height are set
        // below.
        stock->setCurrentIndex(stock->count() - 1);
        control<QDoubleSpinBox>(page, "labelRollWidthSetting")->setValue(58);
        control<QDoubleSpinBox>(page, "labelRollHeightSetting")->setValue(30);
        control<QPushButton>(page, "savePrintSettingsButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        auto settings = jobs::readShopSettings(shop.db().store());
        QCOMPARE(settings.value(jobs::setting::kBarcodePrefix), QStringLiteral("HK"));
        QCOMPARE(settings.value(jobs::setting::kBarcodeNext), QStringLiteral("120"));
        const auto roll = reports::labelStockFromSetting(settings.value(jobs::setting::kLabelStock));
        // Read back from the saved setting: a roll, not a sheet.
        QVERIFY(roll && !roll->sheet);
        QCOMPARE(roll->rollSize, QSizeF(58, 30));

        // Another back office adds copies meanwhile; this page's save would lower the number: refused, reread.
        jobs::saveShopSettings(shop.db().store(),
                               {{jobs::setting::kBarcodeNext, QStringLiteral("120"), QStringLiteral("125")}});
        control<QLineEdit>(page, "barcodePrefixEdit")->setText(QStringLiteral("HX"));
        // The page would write 120 over the 125 saved since it read: the whole save is refused,
        // the HX prefix included.
        control<QPushButton>(page, "savePrintSettingsButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        settings = jobs::readShopSettings(shop.db().store());
        QCOMPARE(settings.value(jobs::setting::kBarcodePrefix), QStringLiteral("HK"));
        // The page reads the shop again and shows 125.
        QCOMPARE(control<QLineEdit>(page, "barcodeNextEdit")->text(), QStringLiteral("125"));
        QVERIFY(control<QLabel>(page, "printSettingsStatus")->text().contains(QStringLiteral("條碼流水號")));

        // Lowering the number asks; No keeps it.
        control<QLineEdit>(page, "barcodeNextEdit")->setText(QStringLiteral("3"));
        // No to the question about lowering the running number from 125 to 3.
        shop.messages.answers = {MessageBox::Answer::No};
        control<QPushButton>(page, "savePrintSettingsButton")->click();
        QVERIFY(QTest::qWaitFor([&] { return !page.saving(); }, 30000));
        // Asked once, and with No nothing was saved.
        QCOMPARE(shop.messages.asked.size(), 1);
        QCOMPARE(jobs::readShopSettings(shop.db().store()).value(jobs::setting::kBarcodeNext), QStringLiteral("125"));
        // A prefix the label cannot carry is refused by the page.
        control<QLineEdit>(page, "barcodeNextEdit")->setText(QStringLiteral("125"));
        // Full-width letters, which a label cannot carry.
        control<QLineEdit>(page, "barcodePrefixEdit")->setText(QStringLiteral("ＨＫ"));
        control<QPushButton>(page, "savePrintSettingsButton")->click();
        // Checked at once after the click, with no wait: the page refuses the prefix before any
        // save starts.
        QVERIFY(control<QLabel>(page, "printSettingsStatus")->text().contains(QStringLiteral("全形")));
        QCOMPARE(jobs::readShopSettings(shop.db().store()).value(jobs::setting::kBarcodePrefix), QStringLiteral("HK"));
    }
};

// QTEST_MAIN, not the GUI-less form, since the pages and dialogs are widgets and need a
// QApplication.
QTEST_MAIN(TestOfficeFilms)
#include "tst_officefilms.moc"
