/*
 * Qt-backed clock, input box, message box and file dialogs for the programs' Services. Each dialog
 * is modal, parented to the active window and labelled in Chinese. The file dialogs share one
 * remembered folder: chose updates it after each dialog, and startIn reads it before the next one.
 */
#include "app/RealDialogs.h"

#include "widgets/Twips.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace osmira {

QDate SystemClock::today() const
{
    return QDate::currentDate();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

QString QtInputBox::ask(const QString& prompt, const QString& title, const QString& defaultText,
                        std::optional<QPoint> screenTwips)
{
    QInputDialog box(QApplication::activeWindow());
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    box.setOkButtonText(QStringLiteral("確定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    // Only when a position is given: the box is laid out first, then moved to the point
    // twips::point makes of the two coordinates.
    if (screenTwips) {
        box.adjustSize();
        box.move(twips::point(screenTwips->x(), screenTwips->y()));
    }
    // Cancel gives the empty text, the same as an accepted empty field, so callers cannot tell the
    // two apart.
    if (box.exec() != QDialog::Accepted)
        return QString();
    return box.textValue();
}

MessageBox::Answer QtMessageBox::askYesNo(const QString& text, Icon icon, Answer defaultAnswer, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    // With no title, the display name is used; setUpWindows sets none, so Qt falls back to the
    // application name, Osmira.
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setText(text);
    box.setIcon(icon == Icon::Question  ? QMessageBox::Question
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::NoIcon);
    auto* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
    auto* no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(defaultAnswer == Answer::Yes ? yes : no);
    // Escape and closing the box both count as No: only a click on the Yes button returns Yes.
    box.setEscapeButton(static_cast<QAbstractButton*>(no));
    box.exec();
    return box.clickedButton() == static_cast<QAbstractButton*>(yes) ? Answer::Yes : Answer::No;
}

void QtMessageBox::inform(const QString& text, const QString& title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.addButton(QStringLiteral("確定"), QMessageBox::AcceptRole);
    box.exec();
}

QString QtFileDialogs::startIn(const QString& start) const
{
    // A remembered folder that has since gone away is ignored, so the dialog opens at the caller's
    // start instead.
    return m_lastFolder.isEmpty() || !QFileInfo(m_lastFolder).isDir() ? start : m_lastFolder;
}

void QtFileDialogs::chose(const QString& path, bool isFolder)
{
    if (!path.isEmpty())
        m_lastFolder = isFolder ? QFileInfo(path).absoluteFilePath() : QFileInfo(path).absolutePath();
}

QString QtFileDialogs::openFile(const QString& title, const QString& startFolder, const QString& filter)
{
    const QString path =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startIn(startFolder), filter);
    chose(path, false);
    return path;
}

QString QtFileDialogs::saveFile(const QString& title, const QString& suggestedPath, const QString& filter)
{
    // The name suggested, in the folder last used.
    const QFileInfo suggested(suggestedPath);
    // With /home/o/report.csv suggested after a choice in /mnt/usb, the dialog opens on
    // /mnt/usb/report.csv.
    const QString start = QDir(startIn(suggested.absolutePath())).filePath(suggested.fileName());
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    chose(path, false);
    return path;
}

QString QtFileDialogs::folder(const QString& title, const QString& startFolder)
{
    const QString path = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startIn(startFolder));
    chose(path, true);
    return path;
}

} // namespace osmira
