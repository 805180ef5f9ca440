#include "data/RecordCursor.h"

#include "data/Shop.h"

#include <QUuid>

#include <algorithm>
#include <vector>

namespace osmira {

RecordCursor::RecordCursor(Shop& db, const QString& table, QObject* parent)
    : QObject(parent), m_db(db), m_table(schema::table(table))
{
    m_row.texts.resize(m_table.columns.size());
    m_row.marks.resize(m_table.columns.size(), false);
    m_row.tidying.resize(m_table.columns.size(), false);
}

RecordCursor::~RecordCursor()
{
    // A window that goes away writes what its fields still hold; there is nobody left to tell of a
    // failure here, and a destructor must not throw.
    try {
        close();
    } catch (...) {
    }
}

void RecordCursor::open()
{
    m_open = true;
    m_noMatch = false;
    m_beforeNew.reset();
    moveFirst();
}

void RecordCursor::close()
{
    if (!m_open)
        return;
    saveRule();
    m_open = false;
    standOnNothing();
}

void RecordCursor::standOnNothing()
{
    m_position = Position::None;
    m_rowId = 0;
    std::fill(m_row.texts.begin(), m_row.texts.end(), QString());
    clearMarks();
    m_read.clear();
    emit rowChanged();
}

void RecordCursor::clearMarks()
{
    std::fill(m_row.marks.begin(), m_row.marks.end(), false);
    std::fill(m_row.tidying.begin(), m_row.tidying.end(), false);
    m_unsettled = false;
}

void RecordCursor::standOn(const std::optional<Store::Row>& row)
{
    if (!row) {
        standOnNothing();
        return;
    }
    m_position = Position::Stored;
    m_rowId = row->id;
    m_read = row->texts;
    for (std::size_t i = 0; i < m_row.texts.size(); ++i)
        m_row.texts[i] = m_read.value(static_cast<qsizetype>(i));
    clearMarks();
    keepCurrent();
    emit rowChanged();
}

void RecordCursor::keepCurrent()
{
    if (m_kept && m_position == Position::Stored && m_kept->id == m_rowId)
        m_kept->texts = m_read;
}

void RecordCursor::loadRow(std::optional<qint64> rowId)
{
    if (!rowId) {
        standOnNothing();
        return;
    }
    standOn(m_db.store().row(m_table, *rowId));
}

RecordCursor::Bookmark RecordCursor::bookmark() const
{
    switch (m_position) {
    case Position::Stored:
        return {m_rowId};
    case Position::New:
        return {m_beforeNew};
    case Position::None:
        break;
    }
    return {};
}

void RecordCursor::setBookmark(const Bookmark& mark)
{
    saveRule();
    loadRow(mark.rowId);
}

RecordCursor::Bookmark RecordCursor::keepPlace()
{
    if (m_position == Position::Stored)
        m_kept = Store::Row{m_rowId, m_read};
    else
        m_kept.reset();
    return bookmark();
}

void RecordCursor::returnTo(const Bookmark& mark)
{
    saveRule();
    // What this cursor last read or wrote of the row is what it would show when it stood there all along; a change
    // made elsewhere meanwhile is met at the next write, which writes only over what was read.
    if (mark.rowId && m_kept && m_kept->id == *mark.rowId) {
        const Store::Row kept = *m_kept;
        standOn(kept);
        return;
    }
    loadRow(mark.rowId);
}

std::optional<qint64> RecordCursor::rowId() const
{
    if (m_position == Position::Stored)
        return m_rowId;
    return std::nullopt;
}

void RecordCursor::findFirst(const Criterion& criterion)
{
    find(criterion, false);
}

void RecordCursor::findLast(const Criterion& criterion)
{
    find(criterion, true);
}

void RecordCursor::find(const Criterion& criterion, bool fromLast)
{
    saveRule();
    columnIndex(criterion.column); // a misspelt column is the caller's mistake, never "no match"
    standOn(m_db.store().find(m_table, criterion, fromLast));
    m_noMatch = m_position == Position::None;
}

void RecordCursor::findTogether(const std::vector<FindOn>& finds)
{
    if (finds.empty())
        return;
    std::vector<Store::Find> asked;
    asked.reserve(finds.size());
    for (const FindOn& f : finds) {
        f.cursor->saveRule();
        f.cursor->columnIndex(f.criterion.column); // a misspelt column is the caller's mistake, never "no match"
        asked.push_back({&f.cursor->m_table, f.criterion, f.fromLast});
    }
    const auto rows = finds.front().cursor->m_db.store().findTogether(asked);
    for (std::size_t i = 0; i < finds.size(); ++i) {
        RecordCursor& c = *finds[i].cursor;
        c.standOn(rows[i]);
        c.m_noMatch = c.m_position == Position::None;
    }
}

void RecordCursor::addNew()
{
    // Bookmark reads the row that was current before the new one; a second AddNew keeps that row.
    const auto previous = m_position == Position::New ? m_beforeNew : bookmark().rowId;
    saveRule();
    m_beforeNew = m_position == Position::Stored ? std::optional<qint64>(m_rowId) : previous;
    m_position = Position::New;
    m_rowId = 0;
    // No column has a default value, so a new row shows empty texts.
    std::fill(m_row.texts.begin(), m_row.texts.end(), QString());
    clearMarks();
    m_read.clear();
    emit rowChanged();
}

void RecordCursor::refresh()
{
    saveRule();
    m_noMatch = false;
    m_beforeNew.reset();
    // Each read sees the table as it is now, rows added elsewhere included.
    standOn(m_db.store().move(m_table, Store::Move::First));
}

void RecordCursor::moveFirst()
{
    saveRule();
    standOn(m_db.store().move(m_table, Store::Move::First));
}

void RecordCursor::moveLast()
{
    saveRule();
    standOn(m_db.store().move(m_table, Store::Move::Last));
}

void RecordCursor::moveNext()
{
    const auto from = bookmark().rowId;
    if (!from) {
        moveFirst();
        return;
    }
    saveRule();
    if (auto next = m_db.store().move(m_table, Store::Move::Next, *from))
        standOn(next);
    else
        loadRow(from); // the last row: stay on it
}

void RecordCursor::movePrevious()
{
    const auto from = bookmark().rowId;
    if (!from) {
        moveLast();
        return;
    }
    saveRule();
    if (auto previous = m_db.store().move(m_table, Store::Move::Previous, *from))
        standOn(previous);
    else
        loadRow(from); // the first row: stay on it
}

bool RecordCursor::hasMarks() const
{
    return std::find(m_row.marks.begin(), m_row.marks.end(), true) != m_row.marks.end();
}

bool RecordCursor::onlyTidying() const
{
    for (std::size_t i = 0; i < m_row.marks.size(); ++i)
        if (m_row.marks[i] && !m_row.tidying[i])
            return false;
    return true;
}

void RecordCursor::markTidying(int column)
{
    if (isMarked(column))
        m_row.tidying[column] = true;
}

bool RecordCursor::isMarked(int column) const
{
    return column >= 0 && column < static_cast<int>(m_row.marks.size()) && m_row.marks[column];
}

std::optional<qint64> RecordCursor::writeMarked()
{
    Store& store = m_db.store();
    if (m_position == Position::New) {
        Store::NewRow values(m_table.columns.size());
        for (std::size_t i = 0; i < m_row.marks.size(); ++i)
            if (m_row.marks[i])
                values[i] = m_row.texts[i];
        return store.insert(m_table, values);
    }
    std::vector<Store::Change> changes;
    for (std::size_t i = 0; i < m_row.marks.size(); ++i)
        if (m_row.marks[i])
            changes.push_back({static_cast<int>(i), m_read.value(static_cast<qsizetype>(i)), m_row.texts[i]});
    store.update(m_table, m_rowId, changes);
    return std::nullopt;
}

void RecordCursor::written(std::optional<qint64> newRowId)
{
    if (m_position == Position::New) {
        m_position = Position::Stored;
        m_rowId = newRowId.value_or(0);
        m_beforeNew.reset();
        m_read.clear();
        for (std::size_t i = 0; i < m_row.texts.size(); ++i)
            m_read << (m_row.marks[i] ? m_row.texts[i] : QString());
    } else {
        for (std::size_t i = 0; i < m_row.texts.size(); ++i)
            if (m_row.marks[i])
                m_read[static_cast<qsizetype>(i)] = m_row.texts[i];
    }
    clearMarks();
    keepCurrent();
    emit wrote();
}

void RecordCursor::showAfresh()
{
    if (m_position != Position::Stored) {
        // A new row that could not go in stays as typed: nothing elsewhere changed it.
        return;
    }
    const auto row = m_db.store().row(m_table, m_rowId);
    if (row) {
        standOn(row);
        return;
    }
    // The row was deleted elsewhere: the change has nowhere to go. The marks go, so that the cursor can still
    // move on; the texts stay on screen until it does.
    clearMarks();
}

void RecordCursor::writePending()
{
    writeTogether({this});
}

void RecordCursor::writeTogether(std::initializer_list<RecordCursor*> cursors)
{
    writeTogether(std::vector<RecordCursor*>(cursors));
}

void RecordCursor::writeTogether(const std::vector<RecordCursor*>& cursors)
{
    writeTogether(cursors, {});
}

void RecordCursor::writeTogether(const std::vector<RecordCursor*>& cursors, const std::vector<AddedRow>& added)
{
    std::vector<RecordCursor*> pending;
    for (RecordCursor* c : cursors)
        if (c && c->m_open && c->m_position != Position::None && c->hasMarks())
            pending.push_back(c);
    if (pending.empty())
        return;

    Store& store = pending.front()->m_db.store();
    // Sent again, a write that had landed would find its rows changed (by itself) and be refused; one that had
    // not would be written with nobody knowing which it was. Only settle() may tell.
    if (std::any_of(pending.begin(), pending.end(), [](const RecordCursor* c) { return c->m_unsettled; })) {
        DataError e(DataError::Kind::Unreachable,
                    QStringLiteral("上次無法確定是否存入的動作還沒有向%1確認，在那之前不會再寫入。下次動作時會先確認。")
                        .arg(store.description()));
        e.setMayHaveLanded();
        throw e;
    }
    // The action's own id, written by its transaction: whatever becomes of the commit's answer, the store can be
    // asked afterwards whether this action is in the shop.
    const QString action = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::vector<std::optional<qint64>> newIds(pending.size());
    try {
        Transaction tx(store);
        for (std::size_t i = 0; i < pending.size(); ++i)
            newIds[i] = pending[i]->writeMarked();
        for (const AddedRow& row : added)
            store.appendOwnRow(*row.table, row.values);
        store.recordAction(action);
        tx.commit();
    } catch (const DataError& e) {
        if (e.kind() == DataError::Kind::ChangedElsewhere || e.kind() == DataError::Kind::Gone) {
            // Nothing the clerk did is lost when all that was pending is the program's own tidying of rows that
            // changed elsewhere: the rows are shown afresh and nobody is told.
            const bool clerkChangedNothing =
                std::all_of(pending.begin(), pending.end(), [](const RecordCursor* c) { return c->onlyTidying(); });
            // The action is undone as a whole: every row it touched shows what the file holds now.
            for (RecordCursor* c : pending)
                c->showAfresh();
            if (clerkChangedNothing)
                return;
            throw;
        }
        if (e.kind() == DataError::Kind::Usage)
            throw;
        if (e.mayHaveLanded()) {
            // Whether it landed is asked at the next action, before anything else happens (settle()); until then
            // the changes stay as they were. Were they written again blindly, a write that had landed would be
            // refused (it writes only over what was read), never written twice.
            for (std::size_t i = 0; i < pending.size(); ++i) {
                pending[i]->m_unsettled = true;
                pending[i]->m_unsettledAction = action;
                pending[i]->m_unsettledNewId = newIds[i];
            }
            DataError kept(e.kind(),
                           e.message() + QStringLiteral("屆時會先確認並顯示伺服器上的資料，在那之前請不要重做。"),
                           e.detail());
            kept.setMayHaveLanded();
            throw kept;
        }
        // A save tried again writes only over what was read, so trying again is safe.
        throw DataError(e.kind(),
                        e.message() + QStringLiteral("剛才的變更還留在畫面上，沒有存入資料庫；稍後再存一次即可。"),
                        e.detail());
    }
    for (std::size_t i = 0; i < pending.size(); ++i)
        pending[i]->written(newIds[i]);
}

std::optional<RecordCursor::Settled> RecordCursor::settle(std::initializer_list<RecordCursor*> cursors)
{
    std::vector<RecordCursor*> unsettled;
    for (RecordCursor* c : cursors)
        if (c && c->m_open && c->m_unsettled)
            unsettled.push_back(c);
    if (unsettled.empty())
        return std::nullopt;

    // One write at a time is ever unsettled (nothing is written until it is settled), so one id answers for all.
    Store& store = unsettled.front()->m_db.store();
    const bool landed = store.actionLanded(unsettled.front()->m_unsettledAction);

    // Every row is read before any cursor changes, so a failed read leaves them all as they were. A new row shows
    // the row the write added when it landed, else the row that was current before it.
    std::vector<std::optional<Store::Row>> rows(unsettled.size());
    for (std::size_t i = 0; i < unsettled.size(); ++i) {
        const RecordCursor& c = *unsettled[i];
        std::optional<qint64> id = c.m_rowId;
        if (c.m_position != Position::Stored)
            id = landed ? c.m_unsettledNewId : c.m_beforeNew;
        if (id)
            rows[i] = store.row(c.m_table, *id);
    }
    for (std::size_t i = 0; i < unsettled.size(); ++i) {
        RecordCursor& c = *unsettled[i];
        c.m_beforeNew.reset();
        c.m_unsettledNewId.reset();
        c.standOn(rows[i]);
    }
    return landed ? Settled::Landed : Settled::NotLanded;
}

void RecordCursor::saveRule()
{
    if (!m_open)
        throw DataError(DataError::Kind::Usage, QStringLiteral("資料表「%1」尚未開啟").arg(m_table.name));
    if (m_position == Position::New && !hasMarks()) {
        m_position = Position::None; // a new row nobody filled in leaves no trace
        return;
    }
    writePending();
}

int RecordCursor::columnIndex(const QString& column) const
{
    const int index = m_table.indexOf(column);
    if (index < 0)
        throw DataError(DataError::Kind::Usage, QStringLiteral("資料表「%1」沒有欄位「%2」").arg(m_table.name, column));
    return index;
}

QString RecordCursor::text(int column) const
{
    if (column < 0 || column >= static_cast<int>(m_row.texts.size()))
        return QString();
    return m_row.texts[column];
}

void RecordCursor::setText(int column, const QString& value)
{
    if (column < 0 || column >= static_cast<int>(m_row.texts.size()))
        return;
    m_row.texts[column] = value;
    // A field changed while the cursor has no row has nowhere to go; it shows until the cursor moves.
    if (m_position != Position::None) {
        m_row.marks[column] = true;
        m_row.tidying[column] = false;
    }
    emit columnChanged(column);
}

QStringList RecordCursor::listColumn(const QString& column) const
{
    return m_db.store().listColumn(m_table, columnIndex(column));
}

} // namespace osmira
