#include "jobs/ReportOutput.h"

#include "formats/Csv.h"
#include "formats/EngineWords.h"
#include "formats/SpreadsheetCells.h"
#include "jobs/JobError.h"
#include "jobs/Reports.h"
#include "jobs/Transfer.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace osmira::jobs {

using namespace formats;

namespace {

constexpr int kWidestColumn = 40; // terminal columns; a longer cell (typed text in a log) is cut with "…"
const QString kGap = QStringLiteral("  ");

// A cell on one line: line breaks and tabs typed into a log would tear the table apart.
QString oneLine(const QString& cell)
{
    QString out = cell;
    for (QChar& c : out)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return out;
}

// The cell cut to fit width terminal columns, "…" marking the cut.
QString fitted(const QString& cell, int width)
{
    if (displayWidth(cell) <= width)
        return cell;
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const qsizetype length = cell.at(i).isHighSurrogate() && i + 1 < cell.size() ? 2 : 1;
        const QString piece = cell.mid(i, length);
        const int w = displayWidth(piece);
        if (used + w > width - 1)
            break;
        out += piece;
        used += w;
        i += length - 1;
    }
    return out + u'…';
}

QString padded(const QString& cell, int width, Align align)
{
    const QString text = fitted(oneLine(cell), width);
    const QString fill(std::max(0, width - displayWidth(text)), u' ');
    return align == Align::Right ? fill + text : text + fill;
}

void writeText(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw JobError(QStringLiteral("無法寫出報表：%1").arg(systemErrorText(out.errorString())));
}

void writeTerminal(ReportTable& table, QIODevice& out)
{
    std::vector<int> widths;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        widths.push_back(std::min(kWidestColumn, std::max(displayWidth(table.columns[i].title),
                                                          table.rows->widestCell(static_cast<int>(i)))));
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (i > 0)
                text += kGap;
            text += padded(cells.value(static_cast<qsizetype>(i)), widths[i], table.columns[i].align);
        }
        // No spaces after the last cell: a copied table would carry them along.
        while (text.endsWith(u' '))
            text.chop(1);
        return text + u'\n';
    };
    QString text;
    if (!table.caption.isEmpty())
        text += table.caption + u'\n';
    QStringList header;
    QStringList rule;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        header << table.columns[i].title;
        rule << QString(widths[i], u'-');
    }
    text += line(header) + line(rule);
    auto reader = table.rows->read();
    QStringList cells;
    while (reader.next(cells)) {
        text += line(cells);
        if (text.size() > (1 << 15)) {
            writeText(out, text);
            text.clear();
        }
    }
    writeText(out, text + u'\n');
}

} // namespace

void writeTerminalTable(Report& report, QIODevice& out)
{
    writeText(out, QStringLiteral("%1　%2\n\n").arg(report.title, report.period));
    for (ReportTable& table : report.tables)
        writeTerminal(table, out);
    for (const QString& note : report.notes)
        writeText(out, QStringLiteral("※ %1\n").arg(note));
}

void writeReportCsv(Report& report, QIODevice& out)
{
    CsvWriter csv(out);
    bool first = true;
    for (ReportTable& table : report.tables) {
        if (!first) {
            csv.write({});
            csv.write({table.caption});
        }
        first = false;
        QStringList header;
        for (const ReportColumn& column : table.columns)
            header << column.title;
        csv.write(header);
        auto reader = table.rows->read();
        QStringList cells;
        while (reader.next(cells)) {
            // Names and titles are typed at the desk: a spreadsheet must not run one as a formula.
            for (QString& cell : cells)
                cell = forSpreadsheet(cell);
            csv.write(cells);
        }
    }
    csv.write({});
    csv.write({QStringLiteral("報表"), report.title, QStringLiteral("期間"), report.period});
    for (const QString& note : report.notes)
        csv.write({QStringLiteral("說明"), note});
    csv.flush();
}

namespace {

// The admin tool has no window; a PDF needs fonts and the chart needs a graphics scene, so it gets a QApplication
// that draws offscreen for as long as the PDF takes.
std::unique_ptr<QApplication> applicationForDrawing()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QCoreApplication::instance())
        throw JobError(QStringLiteral("這個程式無法產生 PDF（沒有圖形環境）。"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own complaints while it starts without a desktop (no runtime folder, no session) are of no use to the
    // owner; the tool's messages go through its console, not through Qt.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg)
            qt_message_output(type, {}, message);
    });
    static int argc = 1;
    static char name[] = "osmira-admin";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// The shop's printed Ming face, the one its windows use for 新細明體.
QFont shopFont(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("AR PL UMing TW"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Lays the report out on A4 pages, top to bottom, starting a page when the next piece does not fit. Every page
// says 「第 N 頁，共 M 頁」, and M is known only at the end, so the report is laid out twice: once only to count
// the pages (with nothing drawn and no row read: every row is one line high), then for real.
class PdfPages {
public:
    // pageCount: the pages a counting run came to; 0 makes this the counting run.
    PdfPages(QPdfWriter& writer, const Report& report, int pageCount)
        : m_writer(writer), m_report(report), m_body(shopFont(9)), m_bold(shopFont(9, true)), m_pageCount(pageCount)
    {
        if (drawing())
            m_painter.begin(&writer);
        const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
        m_width = area.width();
        m_height = area.height();
        const QFontMetricsF fm(m_body, &writer);
        m_rowHeight = fm.height() * 1.4;
        m_halfWidth = fm.horizontalAdvance(QStringLiteral("0123456789")) / 10.0;
        m_footer = fm.height() * 1.6;
    }

    void titleBlock()
    {
        const QFont title = shopFont(16, true);
        const qreal h = QFontMetricsF(title, &m_writer).height();
        text(QRectF(0, m_y, m_width, h), title, Qt::AlignLeft | Qt::AlignVCenter, m_report.title);
        m_y += h * 1.2;
        text(QRectF(0, m_y, m_width, m_rowHeight), m_body, Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("期間：%1").arg(m_report.period));
        m_y += m_rowHeight * 1.5;
    }

    void table(ReportTable& table)
    {
        // Widths in terminal columns as a guide to the Ming face's half and full widths; shrunk to the page.
        std::vector<qreal> widths;
        qreal total = 0;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const int cols = std::min(kWidestColumn, std::max(displayWidth(table.columns[i].title),
                                                              table.rows->widestCell(static_cast<int>(i))));
            widths.push_back(cols * m_halfWidth * 1.1 + m_halfWidth * 2);
            total += widths.back();
        }
        if (total > m_width)
            for (qreal& w : widths)
                w *= m_width / total;
        m_widths = widths;
        m_table = &table;

        if (!table.caption.isEmpty()) {
            room(m_rowHeight * 3);
            text(QRectF(0, m_y, m_width, m_rowHeight), m_bold, Qt::AlignLeft | Qt::AlignVCenter, table.caption);
            m_y += m_rowHeight;
        } else {
            room(m_rowHeight * 2);
        }
        header();
        QStringList cells;
        if (drawing()) {
            auto reader = table.rows->read();
            while (reader.next(cells)) {
                if (room(m_rowHeight))
                    header();
                row(cells, m_body);
            }
        } else {
            for (qint64 i = 0; i < table.rows->size(); ++i) {
                if (room(m_rowHeight))
                    header();
                row(cells, m_body);
            }
        }
        m_table = nullptr;
        m_y += m_rowHeight;
    }

    void notes()
    {
        const QFontMetricsF fm(m_body, &m_writer);
        for (const QString& note : m_report.notes) {
            const QString line = QStringLiteral("※ %1").arg(note);
            const QRectF box = fm.boundingRect(QRectF(0, 0, m_width, m_height), Qt::TextWordWrap, line);
            room(box.height());
            text(QRectF(0, m_y, m_width, box.height()), m_body, Qt::TextWordWrap, line);
            m_y += box.height() + m_rowHeight * 0.3;
        }
    }

    void chart(const std::vector<DayTakings>& days)
    {
        newPage();
        // The scene is laid out at a screen's size and drawn scaled into the page, which keeps it vector.
        const QRectF sceneRect(0, 0, 760, 480);
        const QRectF target(0, m_y, m_width, m_width * sceneRect.height() / sceneRect.width());
        if (drawing())
            drawChart(days, sceneRect, target);
        m_y += target.height();
    }

    // The pages this run came to: what a counting run hands to the drawing run.
    int finish()
    {
        footer();
        if (drawing())
            m_painter.end();
        return m_page;
    }

private:
    bool drawing() const { return m_pageCount > 0; }

    void text(const QRectF& box, const QFont& font, int flags, const QString& line)
    {
        if (!drawing())
            return;
        m_painter.setFont(font);
        m_painter.drawText(box, flags, line);
    }

    void drawChart(const std::vector<DayTakings>& days, const QRectF& sceneRect, const QRectF& target)
    {
        auto* received = new QBarSet(QStringLiteral("收到"));
        auto* paidOut = new QBarSet(QStringLiteral("支出"));
        QStringList categories;
        for (const DayTakings& day : days) {
            *received << day.received;
            *paidOut << day.paidOut;
            categories << QString::number(day.day.day());
        }
        auto* series = new QBarSeries;
        series->append(received);
        series->append(paidOut);
        auto* chart = new QChart;
        chart->setAnimationOptions(QChart::NoAnimation);
        chart->addSeries(series);
        auto* dayAxis = new QBarCategoryAxis;
        dayAxis->append(categories);
        dayAxis->setTitleText(QStringLiteral("日"));
        auto* amountAxis = new QValueAxis;
        amountAxis->setLabelFormat(QStringLiteral("%.0f"));
        amountAxis->setTitleText(QStringLiteral("金額"));
        chart->addAxis(dayAxis, Qt::AlignBottom);
        chart->addAxis(amountAxis, Qt::AlignLeft);
        series->attachAxis(dayAxis);
        series->attachAxis(amountAxis);
        series->setBarWidth(0.8);
        amountAxis->applyNiceNumbers(); // 0, 5000, 10000 rather than steps of 4400
        chart->setTitle(QStringLiteral("%1　每日收到與支出").arg(m_report.period));
        chart->setTitleFont(shopFont(13, true));
        chart->legend()->setFont(shopFont(10));
        for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(dayAxis), static_cast<QAbstractAxis*>(amountAxis)}) {
            axis->setLabelsFont(shopFont(8));
            axis->setTitleFont(shopFont(10));
        }
        received->setColor(QColor(0x2E, 0x7D, 0x32));
        paidOut->setColor(QColor(0xC6, 0x28, 0x28));

        QGraphicsScene scene;
        scene.addItem(chart); // the scene owns the chart, the chart its series and axes
        chart->setGeometry(sceneRect);
        scene.setSceneRect(sceneRect);
        scene.render(&m_painter, target, sceneRect);
    }

    // Starts a new page when height does not fit on this one; true when it did.
    bool room(qreal height)
    {
        if (m_y + height <= m_height - m_footer)
            return false;
        newPage();
        return true;
    }

    void newPage()
    {
        footer();
        if (drawing())
            m_writer.newPage();
        ++m_page;
        m_y = 0;
        // Every later page names the report, so a loose page still says what it is.
        text(QRectF(0, m_y, m_width, m_rowHeight), m_body, Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1　%2（續）").arg(m_report.title, m_report.period));
        m_y += m_rowHeight * 1.5;
    }

    void footer()
    {
        text(QRectF(0, m_height - m_rowHeight, m_width, m_rowHeight), m_body, Qt::AlignCenter,
             QStringLiteral("第 %1 頁，共 %2 頁").arg(m_page).arg(m_pageCount));
    }

    void header()
    {
        QStringList titles;
        for (const ReportColumn& column : m_table->columns)
            titles << column.title;
        row(titles, m_bold);
        if (drawing())
            m_painter.drawLine(QPointF(0, m_y), QPointF(std::accumulate(m_widths.begin(), m_widths.end(), 0.0), m_y));
    }

    void row(const QStringList& cells, const QFont& font)
    {
        if (!drawing()) {
            m_y += m_rowHeight;
            return;
        }
        m_painter.setFont(font);
        const QFontMetricsF fm(font, &m_writer);
        qreal x = 0;
        for (std::size_t i = 0; i < m_widths.size(); ++i) {
            const qreal pad = m_halfWidth * 0.5;
            const QRectF box(x + pad, m_y, m_widths[i] - 2 * pad, m_rowHeight);
            const QString text =
                fm.elidedText(oneLine(cells.value(static_cast<qsizetype>(i))), Qt::ElideRight, box.width());
            const Qt::Alignment align = m_table->columns[i].align == Align::Right ? Qt::AlignRight : Qt::AlignLeft;
            m_painter.drawText(box, align | Qt::AlignVCenter, text);
            x += m_widths[i];
        }
        m_y += m_rowHeight;
    }

    QPdfWriter& m_writer;
    QPainter m_painter;
    const Report& m_report;
    QFont m_body;
    QFont m_bold;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_rowHeight = 0;
    qreal m_halfWidth = 0;
    qreal m_footer = 0;
    qreal m_y = 0;
    int m_page = 1;
    int m_pageCount = 0;
    ReportTable* m_table = nullptr;
    std::vector<qreal> m_widths;
};

} // namespace

void writeReportPdf(Report& report, QIODevice& out)
{
    const auto application = applicationForDrawing();
    {
        QPdfWriter writer(&out);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("%1 %2").arg(report.title, report.period));
        writer.setCreator(QStringLiteral("osmira-admin"));
        const auto layOut = [&](int pageCount) {
            PdfPages pages(writer, report, pageCount);
            pages.titleBlock();
            for (ReportTable& table : report.tables)
                pages.table(table);
            pages.notes();
            if (!report.chart.empty())
                pages.chart(report.chart);
            return pages.finish();
        };
        layOut(layOut(0));
    }
}

} // namespace osmira::jobs
