#pragma once

#include <QHash>
#include <QString>

#include <functional>

// How often the back office's door takes a password. The settings person's password may be short (the clerks' are
// four digits), so a door that answers every try at once would give it away to whoever keeps guessing: after a few
// wrong passwords for a name, the next try for that name is taken only after a wait that doubles with each further
// wrong one. A right password starts the count over. The desk's own sign-in keeps no such count.
namespace osmira::signin {

// The file in the shop's folder that keeps the back office's counts.
inline constexpr char kPaceFile[] = "osmira-signin.state";

class SignInPace {
public:
    // Wrong passwords for a name that cost nothing; the one after them starts the first wait.
    static constexpr int kFreeTries = 3;
    static constexpr qint64 kFirstWaitMs = 5'000;     // after the 3rd wrong one
    static constexpr qint64 kLongestWaitMs = 300'000; // reached at the 9th; every one after waits as long

    // The time now, in milliseconds since 1970 (the system's clock; tests pass a scripted one).
    using Now = std::function<qint64()>;

    // The counts in memory only, on the system's clock.
    SignInPace();
    // file: where the counts are kept, so that starting the program again does not start them over (read here,
    // written at every change, only the owner may read it); empty for memory only.
    explicit SignInPace(Now now, const QString& file = QString());

    // How long the name must still wait before a password of its is checked; 0 when one may be tried now.
    qint64 waitMs(const QString& name) const;
    // A checked password for the name was wrong: counted, and the wait starts once there are enough.
    void wrong(const QString& name);
    // The name signed in: its count starts over.
    void signedIn(const QString& name);
    // Wrong passwords for the name since its last sign-in.
    int wrongCount(const QString& name) const;

    // The wait after the given number of wrong passwords in a row: 0 up to kFreeTries - 1, then 5 s, 10 s, 20 s, ...
    // up to kLongestWaitMs.
    static qint64 waitAfter(int wrongInARow);

    // What the door says while the name waits, in whole seconds rounded up: 「密碼已經連續錯了 3 次，請等 5
    // 秒後再試。」
    QString waitText(const QString& name) const;

private:
    struct Count {
        int wrong = 0;
        qint64 until = 0; // no password checked before this
    };
    static QString key(const QString& name);
    void read();
    void write() const;

    Now m_now;
    QString m_file;
    QHash<QString, Count> m_counts;
};

} // namespace osmira::signin
