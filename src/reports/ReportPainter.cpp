#include "reports/ReportPainter.h"

#include "jobs/JobError.h"
#include "jobs/JobListener.h"
#include "jobs/Reports.h"
#include "reports/ReportChart.h"
#include "reports/ReportFonts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <numeric>

namespace osmira::reports {

// The report, its tables and the listener are the jobs' own; these only draw and write them.
using namespace jobs;

namespace {

// Terminal columns that fit across an upright A4 page in the 9 point Ming face, with each column's margins.
constexpr int kPortraitColumns = 100;

// The page is laid out in units of its own, ten to a typographic point, whatever the device's resolution: the
// same text then measures the same on a 300 dpi PDF, a 1200 dpi printer and the preview's screen, and breaks
// into pages at the same rows. The painter scales the units to the device.
constexpr int kLayoutDpi = 720;

QFont pageFont(int points, bool bold = false)
{
    QFont font = shopFont(points, bold);
    font.setPixelSize(points * kLayoutDpi / 72);
    return font;
}

int laidOutColumns(const ReportTable& table, std::size_t column)
{
    return std::min(kWidestReportColumn, std::max(displayWidth(table.columns[column].title),
                                                  table.rows->widestCell(static_cast<int>(column))));
}

// Lays the report out page by page, top to bottom, starting a page when the next piece does not fit. Every page
// says 「第 N 頁，共 M 頁」, and M is known only at the end, so the report is laid out twice: once only to count the
// pages (with nothing drawn and no row read: every row is one line high), then for real.
class ReportPages {
public:
    // pageCount: the pages a counting run came to; 0 makes this the counting run.
    ReportPages(QPagedPaintDevice& device, const Report& report, int pageCount, JobListener* listener)
        : m_device(device), m_report(report), m_body(pageFont(9)), m_bold(pageFont(9, true)), m_pageCount(pageCount),
          m_listener(listener)
    {
        if (drawing()) {
            // A printer that cannot be opened (a queue gone, a file it may not write) paints nothing: say so
            // rather than report pages that never came out.
            if (!m_painter.begin(&device))
                throw JobError(QStringLiteral("無法開始列印：印表機或要寫入的檔案無法使用。"));
            m_painter.scale(qreal(device.logicalDpiX()) / kLayoutDpi, qreal(device.logicalDpiY()) / kLayoutDpi);
            // A rule as fine as a 300 dpi dot, on any device.
            m_painter.setPen(QPen(Qt::black, qreal(kLayoutDpi) / 300));
        }
        const QRect area = device.pageLayout().paintRectPixels(kLayoutDpi);
        m_width = area.width();
        m_height = area.height();
        const QFontMetricsF fm(m_body);
        m_rowHeight = fm.height() * 1.4;
        m_halfWidth = fm.horizontalAdvance(QStringLiteral("0123456789")) / 10.0;
        m_footer = fm.height() * 1.6;
    }

    void titleBlock()
    {
        if (!m_report.shop.isEmpty()) {
            const QFont shop = pageFont(11, true);
            const QFontMetricsF fm(shop);
            const QRectF box = fm.boundingRect(QRectF(0, 0, m_width, m_height), Qt::TextWordWrap, m_report.shop);
            text(QRectF(0, m_y, m_width, box.height()), shop, Qt::TextWordWrap, m_report.shop);
            m_y += box.height() + m_rowHeight * 0.3;
        }
        const QFont title = pageFont(16, true);
        const qreal h = QFontMetricsF(title).height();
        text(QRectF(0, m_y, m_width, h), title, Qt::AlignLeft | Qt::AlignVCenter, m_report.title);
        m_y += h * 1.2;
        text(QRectF(0, m_y, m_width, m_rowHeight), m_body, Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("期間：%1").arg(m_report.period));
        m_y += m_rowHeight;
        for (const QString& line : m_report.lines) {
            text(QRectF(0, m_y, m_width, m_rowHeight), m_body, Qt::AlignLeft | Qt::AlignVCenter, line);
            m_y += m_rowHeight;
        }
        m_y += m_rowHeight * 0.5;
    }

    // A caption and a rule to sign on, kept whole on one page.
    void signature()
    {
        if (m_report.signature.isEmpty())
            return;
        room(m_rowHeight * 3);
        m_y += m_rowHeight * 1.5;
        const QString caption = QStringLiteral("%1：").arg(m_report.signature);
        text(QRectF(0, m_y, m_width, m_rowHeight), m_body, Qt::AlignLeft | Qt::AlignBottom, caption);
        if (drawing()) {
            const qreal from = QFontMetricsF(m_body).horizontalAdvance(caption);
            m_painter.drawLine(QPointF(from, m_y + m_rowHeight), QPointF(m_width, m_y + m_rowHeight));
        }
        m_y += m_rowHeight * 1.5;
    }

    void table(ReportTable& table)
    {
        // Widths in terminal columns as a guide to the Ming face's half and full widths; shrunk to the page.
        std::vector<qreal> widths;
        qreal total = 0;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            widths.push_back(laidOutColumns(table, i) * m_halfWidth * 1.1 + m_halfWidth * 2);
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
        const QFontMetricsF fm(m_body);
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
        const qreal height = std::min(m_width * sceneRect.height() / sceneRect.width(), m_height - m_footer - m_y);
        const QRectF target(0, m_y, height * sceneRect.width() / sceneRect.height(), height);
        if (drawing()) {
            const auto draw = [&] {
                QGraphicsScene scene;
                QChart* chart = takingsChart(days, m_report.period);
                scene.addItem(chart); // the scene owns the chart, the chart its series and axes
                chart->setGeometry(sceneRect);
                scene.setSceneRect(sceneRect);
                scene.render(&m_painter, target, sceneRect);
            };
            // Graphics items belong to the application's thread; the painter does not mind which thread holds it
            // as long as one at a time does, and this one waits.
            QCoreApplication* application = QCoreApplication::instance();
            if (QThread::currentThread() == application->thread())
                draw();
            else
                QMetaObject::invokeMethod(application, draw, Qt::BlockingQueuedConnection);
        }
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

    // The listener hears of the page just finished and may stop the report before the next is begun.
    void told()
    {
        if (!m_listener)
            return;
        m_listener->progress(m_page, m_pageCount, 0);
        if (m_listener->cancelled())
            throw JobError(QStringLiteral("已取消，報表沒有印完。"));
    }

    void text(const QRectF& box, const QFont& font, int flags, const QString& line)
    {
        if (!drawing())
            return;
        m_painter.setFont(font);
        m_painter.drawText(box, flags, line);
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
        if (drawing()) {
            told();
            m_device.newPage();
        }
        ++m_page;
        m_y = 0;
        // Every later page names the report, so a loose page still says what it is.
        const QString shop = m_report.shop.isEmpty() ? QString() : m_report.shop + QStringLiteral("　");
        text(QRectF(0, m_y, m_width, m_rowHeight), m_body, Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1%2　%3（續）").arg(shop, m_report.title, m_report.period));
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
        const QFontMetricsF fm(font);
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

    QPagedPaintDevice& m_device;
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
    JobListener* m_listener = nullptr;
    ReportTable* m_table = nullptr;
    std::vector<qreal> m_widths;
};

} // namespace

QPageLayout reportPageLayout(const Report& report)
{
    if (report.receipt)
        return receiptPageLayout();
    int columns = 0;
    if (!report.tables.empty()) {
        const ReportTable& list = report.tables.front();
        for (std::size_t i = 0; i < list.columns.size(); ++i)
            columns += laidOutColumns(list, i) + 2;
    }
    return QPageLayout(QPageSize(QPageSize::A4),
                       columns > kPortraitColumns ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

QPageLayout receiptPageLayout()
{
    // A roll 80 mm wide, cut at a length that holds a day close's slip; the printer's own margins are narrow.
    const QPageSize receipt(QSizeF(80, 200), QPageSize::Millimeter, QStringLiteral("80mm"), QPageSize::ExactMatch);
    return QPageLayout(receipt, QPageLayout::Portrait, QMarginsF(4, 4, 4, 4), QPageLayout::Millimeter);
}

int paintReport(Report& report, QPagedPaintDevice& device, JobListener* listener)
{
    const auto layOut = [&](int pageCount) {
        ReportPages pages(device, report, pageCount, listener);
        pages.titleBlock();
        for (ReportTable& table : report.tables)
            pages.table(table);
        pages.notes();
        pages.signature();
        if (!report.chart.empty())
            pages.chart(report.chart);
        return pages.finish();
    };
    return layOut(layOut(0));
}

} // namespace osmira::reports
