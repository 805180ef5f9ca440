#include "shop/SignInPace.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace osmira::signin {

SignInPace::SignInPace() : SignInPace([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

SignInPace::SignInPace(Now now, const QString& file) : m_now(std::move(now)), m_file(file)
{
    read();
}

QString SignInPace::key(const QString& name)
{
    // One person however the name is spaced or cased: the sign-in finds names without ASCII letter case too.
    return name.trimmed().toCaseFolded();
}

qint64 SignInPace::waitAfter(int wrongInARow)
{
    if (wrongInARow < kFreeTries)
        return 0;
    qint64 wait = kFirstWaitMs;
    for (int i = kFreeTries; i < wrongInARow && wait < kLongestWaitMs; ++i)
        wait *= 2;
    return std::min(wait, kLongestWaitMs);
}

qint64 SignInPace::waitMs(const QString& name) const
{
    const auto found = m_counts.constFind(key(name));
    if (found == m_counts.cend())
        return 0;
    // A clock set back never makes a wait longer than the count's own.
    return std::clamp<qint64>(found->until - m_now(), 0, waitAfter(found->wrong));
}

void SignInPace::wrong(const QString& name)
{
    Count& count = m_counts[key(name)];
    ++count.wrong;
    count.until = m_now() + waitAfter(count.wrong);
    write();
}

void SignInPace::signedIn(const QString& name)
{
    if (m_counts.remove(key(name)) > 0)
        write();
}

int SignInPace::wrongCount(const QString& name) const
{
    return m_counts.value(key(name)).wrong;
}

QString SignInPace::waitText(const QString& name) const
{
    const qint64 seconds = (waitMs(name) + 999) / 1000;
    return QStringLiteral("密碼已經連續錯了 %1 次，請等 %2 秒後再試。").arg(wrongCount(name)).arg(seconds);
}

// One line a name: its wrong passwords, when its wait ends and the name percent-encoded (no blank or line break in
// it). A line that does not read so is passed over.
void SignInPace::read()
{
    QFile file(m_file);
    if (m_file.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
        bool countRead = false;
        bool untilRead = false;
        const Count count{parts.value(0).toInt(&countRead), parts.value(1).toLongLong(&untilRead)};
        if (parts.size() == 3 && countRead && untilRead && count.wrong > 0)
            m_counts.insert(QUrl::fromPercentEncoding(parts.at(2)), count);
    }
}

void SignInPace::write() const
{
    if (m_file.isEmpty())
        return;
    QByteArray text;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        text += QByteArray::number(it->wrong) + ' ' + QByteArray::number(it->until) + ' ' +
                QUrl::toPercentEncoding(it.key()) + '\n';
    // Closed to others before anything is written. A count that cannot be kept stays in memory: the door still
    // waits while the program runs.
    QSaveFile file(m_file);
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        file.write(text);
        file.commit();
    }
}

} // namespace osmira::signin
