#pragma once

#include "data/Store.h"

#include <QString>

#include <vector>

namespace osmira {
class Shop;
}

// New copies of a title, each with a barcode of the shop's own series: the prefix and running number of the shop's
// settings (ShopSettings.h), the number written with at least six digits (OS000042).
namespace osmira::jobs {

// The barcode the series gives the number.
QString seriesBarcode(const QString& prefix, qint64 number);

// Adds count copies of the film (its title, points, kind, contract days and release date) with the next barcodes of
// the series, in one transaction with the running number moved past the last one given. A barcode is never given
// twice: the number only rises, saved by compare and write in the same transaction as the copies (two back offices
// adding copies at once: the later one is refused with nothing written), and a number whose barcode some film holds
// already (typed by hand, imported) is passed over. Returns the copies as written. Throws JobError when the count is
// not 1 to 999, the prefix cannot be printed on a label, or the running number saved is not a number; DataError when
// the shop cannot be written or its settings changed meanwhile.
std::vector<Store::Row> addCopies(Shop& db, const Store::Row& film, int count);

// The barcode as a label can carry it: printable ASCII only. A full-width character (ＡＢ１２) is refused rather than
// mapped to its ASCII twin: the reader would type the ASCII, which the desk does not find as the film stored with the
// full-width text, so such a label would send the clerk looking. Returns the reason in the shop's language, empty when
// the barcode can be printed.
QString unprintableBarcode(const QString& barcode);
// Thirteen digits whose last is their EAN-13 check digit: such a barcode is drawn as EAN-13, any other as Code 128.
bool isEan13(const QString& barcode);

} // namespace osmira::jobs
