#pragma once

#include "data/Database.h"
#include "support/StoreUnderTest.h"
#include "widgets/Platform.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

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

using Cells = std::initializer_list<std::pair<QString, QString>>;

// A shop file in a temporary folder with scripted platform services. Rows are added with plain
// statements, and read back through a separate connection, so a test sees what really is in the file.
class TestShop {
public:
    TestShop();
    ~TestShop();

    Services services() { return {*db, clock, input, messages}; }
    QString path() const;

    // Adds a row; empty values are stored as no value (NULL) in number and date columns.
    qint64 add(const QString& table, Cells cells);
    qint64 addOption(Cells cells);
    qint64 addFilm(Cells cells);
    qint64 addCustomer(Cells cells);
    qint64 addDaily(Cells cells);
    // Adds a staff row with a hashed password (or none when password is nullopt).
    qint64 addStaff(const QString& name, std::optional<QString> password);
    // Sets the settings person on the first options row (adds it when the table is empty).
    void setSettingsPerson(const QString& name, std::optional<QString> password);

    // What the file holds, through its own connection; nullopt for no value (NULL).
    std::optional<QString> cell(const QString& table, const QString& column, qint64 rowId) const;
    // A cell found by another column's value (first row in row order).
    std::optional<QString> cellWhere(const QString& table, const QString& column, const QString& keyColumn,
                                     const QString& key) const;
    qint64 rowCount(const QString& table) const;

    StoreUnderTest shop; // the file or the server database; before db, which goes first
    std::unique_ptr<Database> db;
    FixedClock clock;
    ScriptedInput input;
    ScriptedMessages messages;
};

} // namespace osmira::test
