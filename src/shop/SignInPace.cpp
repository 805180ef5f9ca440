#include "shop/SignInPace.h"

#include <algorithm>
#include <chrono>

namespace osmira::signin {

SignInPace::SignInPace()
    : SignInPace([] {
          // A steady clock: setting the computer's clock neither ends a wait nor makes one longer.
          const auto since = std::chrono::steady_clock::now().time_since_epoch();
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
      })
{
}

SignInPace::SignInPace(Now now) : m_now(std::move(now)) {}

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
    return std::max<qint64>(found->until - m_now(), 0);
}

void SignInPace::wrong(const QString& name)
{
    Count& count = m_counts[key(name)];
    ++count.wrong;
    count.until = m_now() + waitAfter(count.wrong);
}

void SignInPace::signedIn(const QString& name)
{
    m_counts.remove(key(name));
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

} // namespace osmira::signin
