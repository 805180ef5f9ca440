#pragma once

#include "widgets/Platform.h"

namespace osmira {

// Today's date from the system clock.
class SystemClock final : public Clock {
public:
    QDate today() const override;
    QDateTime now() const override;
};

// The platform's modal input box. A barcode scanner types its code and Enter into it; the box opens
// with the text field focused, so the next code can follow at once.
class QtInputBox final : public InputBox {
public:
    QString ask(const QString& prompt, const QString& title, const QString& defaultText,
                std::optional<QPoint> screenTwips) override;
};

// The platform's modal message box.
class QtMessageBox final : public MessageBox {
public:
    Answer askYesNo(const QString& text, Icon icon, Answer defaultAnswer, const QString& title) override;
    void inform(const QString& text, const QString& title) override;
};

// The platform's file dialogs. The question about replacing a file is left to the caller, whose rules on
// what may be replaced are stricter than a yes from the owner. Each opens in the folder the owner last chose a file
// or folder in (the caller's folder until then), keeping the name a save suggests.
class QtFileDialogs final : public FileDialogs {
public:
    QString openFile(const QString& title, const QString& startFolder, const QString& filter) override;
    QString saveFile(const QString& title, const QString& suggestedPath, const QString& filter) override;
    QString folder(const QString& title, const QString& startFolder) override;

    // Where a dialog opens that the caller would open at start: the last folder used when there is one.
    QString startIn(const QString& start) const;
    // Remembers the folder of a chosen path (a folder chosen is remembered itself); nothing for the empty text.
    void chose(const QString& path, bool isFolder);

private:
    QString m_lastFolder;
};

} // namespace osmira
