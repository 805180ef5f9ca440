#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QIODevice;
class QPageLayout;
class QPagedPaintDevice;

namespace osmira {
class Shop;
}

// Barcode labels for the shelf and member cards: each label holds the barcode (drawn by libzint), a line of text (a
// film's title, a member's name) and the shop's name, on an A4 sheet of labels or on a label printer's roll. One
// painter serves the printer and the PDF, as for the reports.
namespace osmira::jobs {
class JobListener;
} // namespace osmira::jobs

namespace osmira::reports {

// An A4 sheet of self-adhesive labels, measured in millimetres from the paper's top-left corner.
struct LabelSheet {
    QString name; // as the owner picks it, e.g. 「3×7（63.5×38.1 毫米）」
    int columns = 0;
    int rows = 0;
    qreal left = 0;  // the first label's left edge
    qreal top = 0;   // the first label's top edge
    qreal width = 0; // one label
    qreal height = 0;
    qreal across = 0; // from one label's left edge to the next one's
    qreal down = 0;   // from one label's top edge to the one below's
    int perSheet() const { return columns * rows; }
};

// The common A4 sheets, the first the one a new shop starts with.
const std::vector<LabelSheet>& labelSheets();
// The sheet of that name, or nullopt.
std::optional<LabelSheet> labelSheet(const QString& name);

// Where the labels go: a sheet, starting at its label startAt (1 = top left, counted along the rows) so that a
// half-used sheet is used up; or, with no sheet, a roll with one label of rollSize (mm) a page.
struct LabelStock {
    std::optional<LabelSheet> sheet;
    QSizeF rollSize{50, 25};
    int startAt = 1;
};

// The stock as the shop's setting names it (setting::kLabelStock): a sheet's name, or 「捲筒 寬×高」 in millimetres;
// the first sheet for a setting never saved, nullopt for one that names neither.
std::optional<LabelStock> labelStockFromSetting(const QString& setting);
// The setting that names the stock (startAt is not part of it: a sheet is half used only once).
QString labelStockSetting(const LabelStock& stock);

struct Label {
    QString barcode; // as the shop holds it
    QString text;    // the film's title or the member's name
    QString shop;    // the shop's name
};

// The labels of the films with these barcodes, in the order given (a barcode found as the desk finds a scan), or of
// every film in the catalogue's order when barcodes is empty; the shop's name from its settings. Throws JobError
// naming the barcodes no film has, and DataError when the shop cannot be read.
std::vector<Label> filmLabels(Shop& db, const QStringList& barcodes);
// Member cards the same way: the member's number as the barcode, the name as the text.
std::vector<Label> memberLabels(Shop& db, const QStringList& members);

// A4 portrait without margins for a sheet (its own measures place the labels), the roll's size otherwise.
QPageLayout labelPageLayout(const LabelStock& stock);

// Paints the labels on the device, whose page layout is labelPageLayout(stock), one after another from the stock's
// startAt. Throws JobError before anything is drawn when a barcode cannot be printed (naming the first) or startAt is
// past the sheet. Needs a QGuiApplication (fonts); may run on any thread. A listener hears the pages (done of total)
// and may stop between them (JobError, the device left for its owner to throw away). Returns the pages.
int paintLabels(const std::vector<Label>& labels, const LabelStock& stock, QPagedPaintDevice& device,
                jobs::JobListener* listener = nullptr);

// The labels as a PDF, as paintLabels draws them. Makes an offscreen application when there is none (the admin
// tool), as writeReportPdf does.
void writeLabelsPdf(const std::vector<Label>& labels, const LabelStock& stock, QIODevice& out, const QString& creator,
                    jobs::JobListener* listener = nullptr);

} // namespace osmira::reports
