// The desk, driven by a program instead of a clerk, for the crash test: rentals and returns of members'
// films through the desk's own buttons, on a shop file given on the command line. Before each action it
// prints "begin", and "done" once the press has come back, when the desk has written it; the test kills
// it at any moment and then holds the file to every "done".
//
// Usage: osmira-crash-driver shop-file seed actions
#include "data/Schema.h"
#include "data/Shop.h"
#include "desk/Form22.h"
#include "support/DesignNames.h"
#include "support/TestShop.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <map>
#include <set>
#include <vector>

using namespace osmira;

namespace {

void say(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

struct Film {
    QString barcode;
    QString title;
};

// What the file says: which films are out with which member, and which were ever rented.
struct State {
    std::vector<Film> fresh;
    std::vector<std::pair<QString, Film>> out; // member, film
    QStringList members;
};

State readState(const QString& path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    State state;
    std::map<QString, QString> rentals;
    QString everything;
    SQLite::Statement customers(db,
                                "SELECT \"客戶\", COALESCE(\"租片\", ''), COALESCE(\"還片\", '') FROM \"客戶資料\"");
    while (customers.executeStep()) {
        const QString member = QString::fromUtf8(customers.getColumn(0).getText());
        state.members << member;
        rentals[member] = QString::fromUtf8(customers.getColumn(1).getText());
        everything += rentals[member] + QString::fromUtf8(customers.getColumn(2).getText());
    }
    SQLite::Statement films(db, "SELECT \"條碼\", \"片名\" FROM \"VCD-影片記錄\" ORDER BY rowid");
    while (films.executeStep()) {
        const Film film{QString::fromUtf8(films.getColumn(0).getText()),
                        QString::fromUtf8(films.getColumn(1).getText())};
        const QString entry = u'~' + film.title;
        if (!everything.contains(entry)) {
            state.fresh.push_back(film);
            continue;
        }
        for (const auto& [member, log] : rentals)
            if (log.contains(entry))
                state.out.emplace_back(member, film);
    }
    return state;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: osmira-crash-driver shop-file seed actions\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QRandomGenerator random(static_cast<quint32>(std::atoi(argv[2])));
    const int actions = std::atoi(argv[3]);

    State state = readState(path);
    auto db = Shop::openExisting(path);
    test::FixedClock clock;
    test::ScriptedInput input;
    test::ScriptedMessages messages;
    Form22 desk({*db, clock, input, messages});
    const test::Form22Controls ui = test::controls(desk);
    say(QStringLiteral("ready"));

    for (int i = 0; i < actions; ++i) {
        const bool giveBack = !state.out.empty() && (state.fresh.empty() || random.bounded(2) == 0);
        if (!giveBack && state.fresh.empty())
            break;
        QString member;
        Film film;
        if (giveBack) {
            const auto at = state.out.begin() + random.bounded(static_cast<int>(state.out.size()));
            member = at->first;
            film = at->second;
            state.out.erase(at);
        } else {
            member = state.members.at(random.bounded(static_cast<int>(state.members.size())));
            film = state.fresh.front();
            state.fresh.erase(state.fresh.begin());
            state.out.emplace_back(member, film);
        }
        const QString action = QStringLiteral("%1 %2 %3").arg(giveBack ? "RETURN" : "RENT", member, film.title);
        input.answers = {member};
        ui.Command2->click();
        if (ui.Text3->text() != member) {
            say(QStringLiteral("failed lookup %1").arg(member));
            return 3;
        }
        say(QStringLiteral("begin ") + action);
        input.answers = {film.barcode};
        (giveBack ? ui.Command6 : ui.Command1)->click();
        if (!messages.informed.isEmpty()) {
            say(QStringLiteral("failed %1: %2").arg(action, messages.informed.join(QLatin1Char(' '))));
            return 3;
        }
        say(QStringLiteral("done ") + action);
    }
    return 0;
}
