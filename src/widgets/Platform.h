#pragma once

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QString>

#include <optional>

// What the windows ask of the platform beyond their own widgets: today's date, the modal input box
// and the modal message box. The program passes real ones; tests pass scripted ones, so a test sets
// the day and answers for the clerk.
namespace osmira {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
    // The moment, for records that keep the time of day as well: on the clock's day, so a test's scripted day is
    // the record's day too.
    virtual QDateTime now() const { return QDateTime(today(), QTime::currentTime()); }
};

class InputBox {
public:
    virtual ~InputBox() = default;
    // The typed text, or the empty text on Cancel. screenTwips places the box's top-left corner on
    // the screen; without it the box opens where the platform puts it.
    virtual QString ask(const QString& prompt, const QString& title, const QString& defaultText = QString(),
                        std::optional<QPoint> screenTwips = std::nullopt) = 0;
};

class MessageBox {
public:
    enum class Icon { None, Question, Warning };
    enum class Answer { Yes, No };

    virtual ~MessageBox() = default;
    // A Yes/No question; title empty means the application's own caption.
    virtual Answer askYesNo(const QString& text, Icon icon, Answer defaultAnswer, const QString& title = QString()) = 0;
    // A short notice with an OK button, for input the desk refuses.
    virtual void inform(const QString& text, const QString& title = QString()) = 0;
};

// The platform's file and folder choosers. The back office passes real ones; tests pass scripted ones, so a
// test chooses the file for the owner. Each returns the empty text when the owner cancels.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // A file to read. filter as the platform's dialog takes it ("CSV 檔 (*.csv);;所有檔案 (*)").
    virtual QString openFile(const QString& title, const QString& startFolder, const QString& filter) = 0;
    // A name for a file to write. The caller's own rules decide whether an existing file may be replaced; the
    // dialog does not ask about it.
    virtual QString saveFile(const QString& title, const QString& suggestedPath, const QString& filter) = 0;
    // A folder.
    virtual QString folder(const QString& title, const QString& startFolder) = 0;
};

} // namespace osmira

namespace osmira {

class Shop;

// What every window of the desk is given when it is made.
struct Services {
    Shop& db;
    const Clock& clock;
    InputBox& input;
    MessageBox& messages;
    // Only the back office chooses files; the desk never does and leaves this empty.
    FileDialogs* files = nullptr;
};

} // namespace osmira
