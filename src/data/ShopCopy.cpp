#include "data/ShopCopy.h"

namespace osmira {

namespace {

// Every row of one table into the same table of the target, then the target's rows counted against those read.
qint64 copyTable(Store& from, Store& to, const schema::Table& t)
{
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
            return true;
        });
    }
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
    return read;
}

} // namespace

TableCounts copyShop(Store& from, Store& to)
{
    TableCounts counts;
    Transaction source(from);
    Transaction target(to);
    for (const auto& t : schema::tables())
        counts.push_back(copyTable(from, to, t));
    // The program's own tables go along where the source has them (a shop made by an earlier version may not); the
    // new shop has them in any case.
    for (const auto& t : schema::ownTables()) {
        to.addOwnTable(t);
        if (from.hasTable(t))
            copyTable(from, to, t);
    }
    target.commit();
    source.commit();
    return counts;
}

} // namespace osmira
