#include "app/ShopOpening.h"

#include "data/Schema.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace osmira {

namespace {

// A folder as the owner can paste it into a terminal: quoted when it holds anything but plain letters.
QString shellWord(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[\\w/.,:+@%=-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (plain.match(path).hasMatch())
        return path;
    return QLatin1Char('\'') + QString(path).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

} // namespace

QString missingShopMessage(const QString& folder)
{
    const QString where = shellWord(QDir::toNativeSeparators(folder));
    const QString command = QDir(folder).exists()
                                ? QStringLiteral("cd %1 && osmira-admin init").arg(where)
                                : QStringLiteral("mkdir -p %1 && cd %1 && osmira-admin init").arg(where);
    return QStringLiteral("在資料夾「%1」中找不到本店的資料檔「%2」。\n\n"
                          "要在這裡開一家新店，請打開終端機，執行：\n%3\n\n"
                          "想先看看示範店，把最後的 init 換成 demo。")
        .arg(QDir::toNativeSeparators(folder), QString::fromUtf8(schema::kFileName), command);
}

bool shopIsMissing(const QString& folder)
{
    try {
        const QString location = defaultShopLocation(folder);
        return locationState(location) == LocationState::Missing;
    } catch (const DataError&) {
        return false;
    }
}

std::unique_ptr<Shop> openShopFile(const QString& folder, MessageBox& messages)
{
    QString refusal;
    try {
        const QString location = defaultShopLocation(folder);
        if (locationState(location) == LocationState::Missing)
            refusal = missingShopMessage(folder);
        else
            return Shop::openExisting(location);
    } catch (const DataError& e) {
        refusal = e.message();
    }
    // Also on standard error: the reason a run ended stays in the terminal, or in the session's log
    // when the desk was started from the menu.
    std::fprintf(stderr, "%s\n", refusal.toUtf8().constData());
    messages.inform(refusal, QStringLiteral("Osmira"));
    return nullptr;
}

void showWaitsOnTheCursor(Shop& db)
{
    db.store().setWaitObserver([](bool waiting) {
        if (!waiting) {
            QApplication::restoreOverrideCursor();
            return;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

} // namespace osmira
