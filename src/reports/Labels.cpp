#include "reports/Labels.h"

#include "data/Schema.h"
#include "data/Shop.h"
#include "jobs/Copies.h"
#include "jobs/JobError.h"
#include "jobs/JobListener.h"
#include "jobs/ShopSettings.h"
#include "reports/ReportFonts.h"
#include "reports/ReportOutput.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <zint.h>

#include <memory>

namespace osmira::reports {

// The shop, its settings and the listener are the jobs' own; this only draws the labels.
using namespace jobs;

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// The bars of one barcode as libzint lays them out, in its own units (width by height), quiet zones included.
struct Bars {
    std::vector<QRectF> rectangles;
    QSizeF size;
};

// One symbol serves every label of a print: made afresh for each, its 30 KB were most of the time a sheet took.
Symbol newSymbol()
{
    Symbol symbol(ZBarcode_Create());
    if (!symbol)
        throw JobError(QStringLiteral("條碼程式庫無法啟動（記憶體不足）。"));
    return symbol;
}

Bars encode(const Symbol& symbol, const QString& barcode)
{
    ZBarcode_Clear(symbol.get());
    const bool ean = isEan13(barcode);
    symbol->symbology = ean ? BARCODE_EANX_CHK : BARCODE_CODE128;
    symbol->show_hrt = 0; // the digits are written under the bars by the label itself, in the label's face
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->height = 50;
    const QByteArray data = barcode.toLatin1();
    const int error = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), static_cast<int>(data.size()), 0);
    if (error >= ZINT_ERROR || !symbol->vector)
        throw JobError(QStringLiteral("條碼「%1」畫不出來：%2").arg(barcode, QString::fromLatin1(symbol->errtxt)));
    Bars bars;
    bars.size = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        bars.rectangles.emplace_back(r->x, r->y, r->width, r->height);
    return bars;
}

// The text cut to the width with an ellipsis, so a long title never runs into the next label.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font)
{
    painter.setFont(font);
    painter.setPen(Qt::black); // the bars before were drawn without an outline
    const QString shown = QFontMetricsF(font, painter.device()).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// One label in its box (device pixels): the shop's name at the top, the text under it, then the bars over the most
// of the height, their digits at the foot.
void drawLabel(QPainter& painter, const QRectF& box, const Label& label, const Bars& bars, qreal perMm)
{
    const qreal pad = 1.5 * perMm;
    const QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    // Type sized to the label: a 21 mm label keeps the bars tall enough for a reader.
    const qreal lineMm = std::clamp(box.height() / perMm / 8.0, 2.2, 4.0);
    const qreal line = lineMm * perMm;
    const auto face = [&](qreal share, bool bold) {
        QFont font = shopFont(10, bold);
        font.setPixelSize(std::max(1, qRound(line * share)));
        return font;
    };
    drawLine(painter, QRectF(inner.left(), inner.top(), inner.width(), line), label.shop, face(0.8, false));
    drawLine(painter, QRectF(inner.left(), inner.top() + line, inner.width(), line), label.text, face(0.9, true));
    const QRectF digits(inner.left(), inner.bottom() - line, inner.width(), line);
    drawLine(painter, digits, label.barcode, face(0.85, false));

    const QRectF area(inner.left(), inner.top() + 2.2 * line, inner.width(), digits.top() - inner.top() - 2.3 * line);
    if (area.height() <= 0 || bars.size.isEmpty())
        return;
    // The bars keep their proportions across (a narrow bar stays a narrow bar) and fill the height they are given.
    const qreal scale = area.width() / bars.size.width();
    const qreal tall = area.height() / bars.size.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF& r : bars.rectangles)
        painter.drawRect(
            QRectF(area.left() + r.x() * scale, area.top() + r.y() * tall, r.width() * scale, r.height() * tall));
}

// The labels of a table's rows: those whose key is one of keys (in that order), or all of them.
std::vector<Label> tableLabels(Shop& db, const QString& tableName, const QString& keyColumn, const QString& textColumn,
                               const QStringList& keys, const QString& missing)
{
    Store& store = db.store();
    const schema::Table& table = schema::table(tableName);
    const QString shop = readShopSettings(store).value(setting::kShopName);
    const int key = table.indexOf(keyColumn);
    const int text = table.indexOf(textColumn);
    std::vector<Label> labels;
    if (keys.isEmpty()) {
        store.scanRows(table, {key, text}, [&](Store::RowId, const Store::Values& v) {
            if (!v[0].value_or(QString()).isEmpty())
                labels.push_back({*v[0], v[1].value_or(QString()), shop});
            return true;
        });
        return labels;
    }
    labels.resize(static_cast<std::size_t>(keys.size()));
    std::vector<bool> found(labels.size(), false);
    store.findFirstOfEach(table, key, keys, {key, text}, [&](qsizetype which, Store::RowId, const Store::Values& v) {
        labels[static_cast<std::size_t>(which)] = {*v[0], v[1].value_or(QString()), shop};
        found[static_cast<std::size_t>(which)] = true;
    });
    QStringList absent;
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (!found[static_cast<std::size_t>(i)])
            absent << keys.at(i);
    if (!absent.isEmpty())
        throw JobError(missing.arg(absent.join(QStringLiteral("、"))));
    return labels;
}

const QString kRoll = QStringLiteral("捲筒");

} // namespace

std::optional<LabelStock> labelStockFromSetting(const QString& setting)
{
    if (setting.isEmpty())
        return LabelStock{labelSheets().front()};
    if (auto sheet = labelSheet(setting))
        return LabelStock{sheet};
    static const QRegularExpression roll(
        QStringLiteral("^捲筒\\s*(\\d+(?:\\.\\d+)?)\\s*[×xX*]\\s*(\\d+(?:\\.\\d+)?)$"));
    const auto match = roll.match(setting.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QSizeF size(match.captured(1).toDouble(), match.captured(2).toDouble());
    // A label narrower than 20 mm carries no readable barcode; a roll wider than A4 is no label printer's.
    if (size.width() < 20 || size.height() < 10 || size.width() > 210 || size.height() > 297)
        return std::nullopt;
    LabelStock stock;
    stock.rollSize = size;
    return stock;
}

QString labelStockSetting(const LabelStock& stock)
{
    if (stock.sheet)
        return stock.sheet->name;
    return QStringLiteral("%1 %2×%3").arg(kRoll).arg(stock.rollSize.width()).arg(stock.rollSize.height());
}

std::vector<Label> filmLabels(Shop& db, const QStringList& barcodes)
{
    return tableLabels(db, QString::fromUtf8(schema::kFilms), schema::films::kBarcode, schema::films::kTitle, barcodes,
                       QStringLiteral("找不到這些條碼的影片：%1"));
}

std::vector<Label> memberLabels(Shop& db, const QStringList& members)
{
    return tableLabels(db, QString::fromUtf8(schema::kCustomers), schema::customers::kMember, schema::customers::kName,
                       members, QStringLiteral("找不到這些客戶：%1"));
}

const std::vector<LabelSheet>& labelSheets()
{
    static const std::vector<LabelSheet> sheets = {
        {QStringLiteral("3×7（63.5×38.1 毫米）"), 3, 7, 7.25, 15.15, 63.5, 38.1, 66.0, 38.1},
        {QStringLiteral("3×8（70×37 毫米）"), 3, 8, 0, 0.5, 70, 37, 70, 37},
        {QStringLiteral("2×7（99.1×38.1 毫米）"), 2, 7, 4.65, 15.15, 99.1, 38.1, 101.6, 38.1},
        {QStringLiteral("4×10（48.5×25.4 毫米）"), 4, 10, 8, 21.5, 48.5, 25.4, 48.5, 25.4},
        {QStringLiteral("5×13（38.1×21.2 毫米）"), 5, 13, 4.75, 10.7, 38.1, 21.2, 40.6, 21.2},
        {QStringLiteral("2×4（99.1×67.7 毫米）"), 2, 4, 4.65, 13.1, 99.1, 67.7, 101.6, 67.7},
    };
    return sheets;
}

std::optional<LabelSheet> labelSheet(const QString& name)
{
    for (const LabelSheet& s : labelSheets())
        if (s.name == name)
            return s;
    return std::nullopt;
}

QPageLayout labelPageLayout(const LabelStock& stock)
{
    if (stock.sheet)
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    const QPageSize roll(stock.rollSize, QPageSize::Millimeter,
                         QStringLiteral("標籤 %1×%2 毫米").arg(stock.rollSize.width()).arg(stock.rollSize.height()));
    // A roll's label is as wide as it is tall or wider; the page is laid out upright all the same.
    return QPageLayout(roll, QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

int paintLabels(const std::vector<Label>& labels, const LabelStock& stock, QPagedPaintDevice& device,
                JobListener* listener)
{
    for (const Label& label : labels)
        if (const QString why = unprintableBarcode(label.barcode); !why.isEmpty())
            throw JobError(why);
    const int perPage = stock.sheet ? stock.sheet->perSheet() : 1;
    const int first = stock.sheet ? stock.startAt - 1 : 0;
    if (first < 0 || first >= perPage)
        throw JobError(
            QStringLiteral("這種標籤紙一張只有 %1 張標籤，不能從第 %2 張開始。").arg(perPage).arg(stock.startAt));
    if (labels.empty())
        return 0;
    const int pages = static_cast<int>((first + static_cast<qsizetype>(labels.size()) + perPage - 1) / perPage);

    QPainter painter;
    if (!painter.begin(&device))
        throw JobError(QStringLiteral("無法開始列印（印表機或檔案不接受）。"));
    // Measures are taken from the paper's corner; the device's own margins are none (labelPageLayout), or the
    // printer's own which it reports as the painter's offset.
    const qreal perMm = device.logicalDpiX() / 25.4;
    const Symbol symbol = newSymbol();
    const QPointF origin = -device.pageLayout().paintRectPixels(device.logicalDpiX()).topLeft();
    int page = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int slot = static_cast<int>((first + static_cast<qsizetype>(i)) % perPage);
        if (i == 0 || slot == 0) {
            if (listener) {
                if (listener->cancelled())
                    throw JobError(QStringLiteral("已取消，標籤沒有印完。"));
                listener->progress(page + 1, pages, static_cast<qint64>(i));
            }
            if (i != 0 && !device.newPage())
                throw JobError(QStringLiteral("無法換下一頁（印表機或檔案不接受）。"));
            ++page;
        }
        QRectF box;
        if (stock.sheet) {
            const LabelSheet& s = *stock.sheet;
            box = QRectF((s.left + (slot % s.columns) * s.across) * perMm,
                         (s.top + (slot / s.columns) * s.down) * perMm, s.width * perMm, s.height * perMm);
        } else {
            box = QRectF(0, 0, stock.rollSize.width() * perMm, stock.rollSize.height() * perMm);
        }
        drawLabel(painter, box.translated(origin), labels[i], encode(symbol, labels[i].barcode), perMm);
    }
    painter.end();
    return page;
}

void writeLabelsPdf(const std::vector<Label>& labels, const LabelStock& stock, QIODevice& out, const QString& creator,
                    JobListener* listener)
{
    // Fonts are all a label needs of an application: any graphical one will do.
    const auto application =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? nullptr : applicationForDrawing();
    QPdfWriter writer(&out);
    writer.setPageLayout(labelPageLayout(stock));
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("條碼標籤"));
    writer.setCreator(creator);
    paintLabels(labels, stock, writer, listener);
}

} // namespace osmira::reports
