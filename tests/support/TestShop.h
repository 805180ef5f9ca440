#pragma once

#include "data/RecordCursor.h"
#include "data/Shop.h"
#include "support/StoreUnderTest.h"
#include "widgets/Platform.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace osmira::test {

// A clock a test sets.
class FixedClock final : public Clock {
public:
    QDate day = QDate(2000, 8, 2);
    QDate today() const override { return day; }
};

// The clerk's answers to input boxes, in order. When the queue runs dry the box answers as Cancel
// does (the empty text), so a scan chain always ends.
class ScriptedInput final : public InputBox {
public:
    struct Asked {
        QString prompt;
        QString title;
        QString defaultText;
        std::optional<QPoint> screenTwips;
    };

    QStringList answers;
    QList<Asked> asked;

    QString ask(const QString& prompt, const QString& title, const QString& defaultText,
                std::optional<QPoint> screenTwips) override
    {
        asked.append({prompt, title, defaultText, screenTwips});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// The clerk's answers to message boxes, and every notice shown.
class ScriptedMessages final : public MessageBox {
public:
    struct Asked {
        QString text;
        Icon icon;
        Answer defaultAnswer;
        QString title;
    };

    QList<Answer> answers; // when empty, the box's default answer is taken
    QList<Asked> asked;
    QStringList informed;

    Answer askYesNo(const QString& text, Icon icon, Answer defaultAnswer, const QString& title) override
    {
        asked.append({text, icon, defaultAnswer, title});
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    void inform(const QString& text, const QString&) override { informed << text; }
};

// The owner's choices in file dialogs, in order; each question is kept. When the queue runs dry the dialog answers
// as Cancel does (the empty text).
class ScriptedFileDialogs final : public FileDialogs {
public:
    struct Asked {
        QString kind; // "open", "save" or "folder"
        QString title;
        QString start;
        QString filter;
    };

    QStringList answers;
    QList<Asked> asked;

    QString openFile(const QString& title, const QString& startFolder, const QString& filter) override
    {
        return answer({QStringLiteral("open"), title, startFolder, filter});
    }
    QString saveFile(const QString& title, const QString& suggestedPath, const QString& filter) override
    {
        return answer({QStringLiteral("save"), title, suggestedPath, filter});
    }
    QString folder(const QString& title, const QString& startFolder) override
    {
        return answer({QStringLiteral("folder"), title, startFolder, QString()});
    }

private:
    QString answer(const Asked& question)
    {
        asked.append(question);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// A fresh shop for one test: a file in a temporary folder or, when the program runs as *_server, a database of
// its own on the test server (support/StoreUnderTest.h), with scripted platform services. Rows go in through the
// shop's own store, as any writer's would; what reached the shop is read back around it, through a connection
// of its own, so a test sees what really is stored.
class TestShop {
public:
    using Value = std::optional<QString>; // nullopt (or a null QString, as QString() says): no value
    using Values = std::vector<std::pair<QString, Value>>;

    TestShop();
    ~TestShop();

    QString path() const { return m_shop.location(); }
    QString folder() const { return m_shop.folder(); }
    Shop& db() { return *m_db; }
    Services services() { return {*m_db, clock, input, messages, &files}; }
    // The test's own connection closed (another process is the only one on the shop), and opened again.
    void close() { m_db.reset(); }
    void reopen();

    // Adds a row through the store, and its rules for values (an empty text in a number or date column is
    // stored as no value).
    qint64 insert(const QString& table, const Values& values);
    qint64 addOption(const Values& values);
    qint64 addFilm(const Values& values);
    qint64 addCustomer(const Values& values);
    qint64 addDaily(const Values& values);
    // Adds a staff row with a hashed password (or none when password is nullopt).
    qint64 addStaff(const QString& name, std::optional<QString> password);
    // Sets the settings person on the first options row (adds it when the table is empty).
    void setSettingsPerson(const QString& name, std::optional<QString> password);

    // A cursor on the table, opened.
    std::unique_ptr<RecordCursor> openCursor(const QString& table);

    // What another program sees in the shop right now: its own connection, its own read. "<no such row>" when
    // the row is not there.
    Value value(const QString& table, qint64 rowId, const QString& column) const;
    qint64 count(const QString& table) const;
    qint64 lastRowId(const QString& table) const;
    // Another program's write, through a connection of its own.
    void writeElsewhere(const QString& sqliteText, const std::vector<Value>& values) const
    {
        m_shop.writeElsewhere(sqliteText, values);
    }

    FixedClock clock;
    ScriptedInput input;
    ScriptedMessages messages;
    ScriptedFileDialogs files;

private:
    StoreUnderTest m_shop; // the file or the server database; before m_db, which goes first
    std::unique_ptr<Shop> m_db;
};

} // namespace osmira::test
