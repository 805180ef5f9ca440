#include "data/ShopCopy.h"

namespace osmira {

namespace {

constexpr qint64 kRowsBetweenReports = 1000;

// Every row of one table into the same table of the target, then the target's rows counted against those read.
// Progress hears of every thousandth row copied (copied counts over every table); a false from it stops the copy.
qint64 copyTable(Store& from, Store& to, const schema::Table& t, const Store::Progress& progress, qint64& copied,
                 qint64 total)
{
    std::vector<int> all(t.columns.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    qint64 read = 0;
    bool stopped = false;
    {
        auto bulk = to.bulkInsert(t);
        // No value stays no value and the empty text stays the empty text: a pattern find tells them apart. A whole
        // table, read as the engine reads one fastest: from a server in one statement, however many rows it holds.
        from.scanRows(t, all, [&](Store::RowId, const Store::Values& values) {
            bulk->add(values);
            ++read;
            if (progress && ++copied % kRowsBetweenReports == 0 && !progress(copied, qMax(total, copied)))
                stopped = true;
            return !stopped;
        });
    }
    if (stopped)
        throw cancelledError(); // the target's transaction rolls back: it stays empty
    qint64 written = 0;
    to.scanRows(t, {}, [&](Store::RowId, const Store::Values&) {
        ++written;
        return true;
    });
    if (written != read)
        throw DataError(DataError::Kind::Other,
                        QStringLiteral("複製資料表「%1」時筆數不符（讀出 %2 筆，寫入 %3 筆），已全部取消。")
                            .arg(t.name)
                            .arg(read)
                            .arg(written));
    return read;
}

} // namespace

TableCounts copyShop(Store& from, Store& to, const Store::Progress& progress)
{
    TableCounts counts;
    Transaction source(from);
    Transaction target(to);
    // The last row ids say how many rows there are to copy without reading them twice; rows deleted on the way only
    // make the estimate a little high.
    qint64 total = 0;
    if (progress)
        for (const auto& t : schema::tables())
            total += from.lastRowId(t);
    qint64 copied = 0;
    for (const auto& t : schema::tables())
        counts.push_back(copyTable(from, to, t, progress, copied, total));
    // The program's own tables go along where the source has them (a shop made by an earlier version may not); the
    // new shop has them in any case.
    for (const auto& t : schema::ownTables()) {
        to.addOwnTable(t);
        if (from.hasTable(t))
            copyTable(from, to, t, progress, copied, total);
    }
    if (progress && !progress(copied, copied))
        throw cancelledError();
    target.commit();
    source.commit();
    return counts;
}

} // namespace osmira
