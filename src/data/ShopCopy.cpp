#include "data/ShopCopy.h"

namespace osmira {

namespace {

constexpr qint64 kRowsBetweenReports = 1000;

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
    bool stopped = false;
    for (const auto& t : schema::tables()) {
        std::vector<int> all(t.columns.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<int>(i);
        qint64 read = 0;
        {
            auto bulk = to.bulkInsert(t);
            // No value stays no value and the empty text stays the empty text: a pattern find tells them apart.
            from.forEachRow(t, all, [&](Store::RowId, const Store::Values& values) {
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
        to.forEachRow(t, {}, [&](Store::RowId, const Store::Values&) {
            ++written;
            return true;
        });
        if (written != read)
            throw DataError(DataError::Kind::Other,
                            QStringLiteral("複製資料表「%1」時筆數不符（讀出 %2 筆，寫入 %3 筆），已全部取消。")
                                .arg(t.name)
                                .arg(read)
                                .arg(written));
        counts.push_back(read);
    }
    if (progress && !progress(copied, copied))
        throw cancelledError();
    target.commit();
    source.commit();
    return counts;
}

} // namespace osmira
