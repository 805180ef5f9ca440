/*
 * A first-run wizard that sets up the shop in one of four ways: a new shop, a demo shop, a
 * migration from an old Access file, or a database server. A choice page leads to one of these
 * pages, and each of them ends on a summary page. The choice, new-shop, Access and server pages
 * share one ShopTarget through a shared pointer. The choice page clears its server; the server
 * page sets it only for a reachable database without the shop's tables, and the new-shop and
 * Access pages then make the shop there rather than in the folder. Each long step runs as a Job
 * off the window's thread: validatePage starts it and returns false, and the job's end sets
 * m_made, writes the summary and calls next(), so the second validatePage passes. A count of
 * running jobs, kept as a property on the wizard, makes reject() ask a stoppable job to stop
 * instead of closing.
 */
#include "office/FirstRunWizard.h"

#include "data/DataError.h"
#include "data/Schema.h"
#include "data/Shop.h"
#include "data/ShopLocation.h"
#include "jobs/Background.h"
#include "office/common/OwnerJobs.h"
#include "office/common/PostedWatch.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWizardPage>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace osmira::office {

namespace {

// The count lives on the wizard object rather than on a page, so every page's Job adds to and
// takes from the same number, and busy() reads it with no member of its own.
const char kBusyProperty[] = "osmiraBusyJobs";

// The shop's file inside folder, under the schema's file name. The same path is given to the maker
// and named in the summary, so the two always agree.
QString shopFilePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromUtf8(schema::kFileName));
}

// Hidden until say() gives it text. The object name tells each page's refusal labels apart.
QLabel* refusalLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Empty text hides the label as well, so clearing a refusal also takes back the room it used.
void say(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// One long job of a page: it runs on a thread of its own while the page shows a bar, and its result comes back on
// the window's thread. The wizard counts running jobs, so that it is not left while one runs. A job that can stop
// keeps the wizard's 「取消」, which then asks it to.
class Job {
public:
    // A range of 0..0 makes the bar a moving busy indicator with no value. The bar and its text
    // stay hidden until start() shows them.
    Job(QWizardPage* page, QWidget* form) : m_page(page), m_form(form)
    {
        m_bar = new QProgressBar;
        m_bar->setObjectName(QStringLiteral("busyBar"));
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_bar->hide();
        m_waiting = new QLabel;
        m_waiting->setObjectName(QStringLiteral("busyText"));
        m_waiting->setWordWrap(true);
        m_waiting->hide();
    }

    // A job under way is asked to stop; the handle then waits for it.
    ~Job() { m_stop->store(true); }

    QWidget* bar() const { return m_bar; }
    QWidget* waitingText() const { return m_waiting; }
    // Running means the Background handle still has work under way; isComplete of every page reads
    // this to keep 「下一步」 off meanwhile.
    bool running() const { return m_background.running(); }
    // The running job's stop: set when the owner asks it to stop.
    std::shared_ptr<std::atomic<bool>> stopFlag() const { return m_stop; }

    // How far the job has come, when it can tell: the bar stops moving and fills.
    void showProgress(int percent, const QString& text)
    {
        // A report that arrives after the job ended or after a stop was asked is dropped, so it
        // cannot show a bar that was hidden or replace the 「正在取消」 text. For example, percent 37
        // turns the bar into a 0..100 bar at 37, with its text shown.
        if (!running() || m_stop->load())
            return;
        m_bar->setRange(0, 100);
        m_bar->setTextVisible(true);
        m_bar->setValue(percent);
        m_waiting->setText(text);
    }

    void start(QWizard* wizard, const QString& waitingFor, std::function<QString()> work,
               std::function<void(const QString&)> done, bool stoppable = false)
    {
        // Counted before anything else is touched, so busy() is true from here until the done
        // callback takes the one back.
        wizard->setProperty(kBusyProperty, wizard->property(kBusyProperty).toInt() + 1);
        // The inputs and all four buttons are switched off, so the owner can neither change what
        // the job was given nor leave the page while it runs.
        m_form->setEnabled(false);
        for (const auto which :
             {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton})
            wizard->button(which)->setEnabled(false);
        // Cleared at each start, because one Job and its flag serve several runs on a page. The
        // Access page, for example, reads a file's tables and later migrates with the same Job.
        m_stop->store(false);
        // Only a stoppable job gets 「取消」 back. The wizard's reject() then emits stopRequested
        // instead of closing, and this connection turns that signal into the stop flag.
        if (stoppable) {
            wizard->button(QWizard::CancelButton)->setEnabled(true);
            // The connection is kept so the done callback can cut it. Because the page is its
            // context object, it also goes when the page is destroyed.
            m_stopAsked =
                QObject::connect(static_cast<FirstRunWizard*>(wizard), &FirstRunWizard::stopRequested, m_page, [this] {
                    m_stop->store(true);
                    m_waiting->setText(QStringLiteral("正在取消，做到一半的都不會留下…"));
                });
        }
        // Back to busy mode, since showProgress may have made the bar a 0..100 bar during an
        // earlier job.
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_waiting->setText(waitingFor);
        m_waiting->show();
        m_bar->show();
        // The wrapper drops Background's own stop argument. A stoppable job learns of a stop
        // through m_stop instead, for example through a watch built with stopFlag().
        m_background.start(
            m_page, [work = std::move(work)](const jobs::StopFlag&) { return work(); },
            [this, wizard, done = std::move(done)](const QString& result) {
                // In this order: the stop connection is cut, the bar and text hide, the form and
                // buttons return and the busy count drops, and completeChanged makes the wizard
                // read isComplete again. Only then does done run, so a done that calls next()
                // finds the buttons enabled.
                QObject::disconnect(m_stopAsked);
                m_bar->hide();
                m_waiting->hide();
                m_form->setEnabled(true);
                wizard->setProperty(kBusyProperty, wizard->property(kBusyProperty).toInt() - 1);
                wizard->button(QWizard::BackButton)->setEnabled(true);
                wizard->button(QWizard::CancelButton)->setEnabled(true);
                wizard->button(QWizard::NextButton)->setEnabled(true);
                wizard->button(QWizard::FinishButton)->setEnabled(true);
                emit m_page->completeChanged();
                done(result);
            });
    }

private:
    QWizardPage* m_page;
    // The page's input boxes, disabled as a whole while a job runs.
    QWidget* m_form;
    QProgressBar* m_bar;
    QLabel* m_waiting;
    // Shared, so the flag stays valid for whatever holds it from stopFlag(), such as a progress
    // watch, even after the Job is gone.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // Set only for a stoppable job. For any other job it is a default connection, and
    // disconnecting it does nothing.
    QMetaObject::Connection m_stopAsked;
    jobs::Background m_background;
};

// A page with a long job, from the top: its boxes, what it refuses or found, what it waits for and the moving bar.
void layOutJobPage(QWizardPage* page, QWidget* form, QLabel* said, const Job& job)
{
    // From the top: the form, then the refusal or status label, then the waiting text, then the
    // bar. The stretch keeps them together at the top of the page.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(form);
    layout->addWidget(said);
    layout->addWidget(job.waitingText());
    layout->addWidget(job.bar());
    layout->addStretch();
}

// Makes folder's shop through make(), creating the folder when it is not there; a folder made here goes again
// when the shop could not be made, so that a refusal leaves nothing behind.
QString makeInFolder(const QString& folder, const std::function<QString(const QString&)>& make)
{
    // Recorded before anything is made. Only a folder this call creates is removed again or
    // narrowed; a folder that was already there, with its contents, is never touched.
    const bool existed = QDir(folder).exists();
    // mkpath also makes missing parent folders. Only the last folder is set owner-only below, or
    // removed again on a refusal.
    if (!existed && !QDir().mkpath(folder))
        return QStringLiteral("無法建立資料夾「%1」。").arg(QDir::toNativeSeparators(folder));
    if (!existed) // the members' telephones and addresses: for the owner's account alone
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The maker gets the file's path, not the folder, and answers with a refusal text that is
    // empty on success.
    const QString refusal = make(shopFilePath(folder));
    // rmdir removes only an empty folder, so anything make() left inside keeps the folder. Parent
    // folders made by mkpath stay too.
    if (!refusal.isEmpty() && !existed)
        QDir().rmdir(folder);
    return refusal;
}

// The server boxes as typed. The password travels with the rest, but conninfo() never writes it;
// it goes only to a .pgpass.
struct ServerDetails {
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;

    // The defaulted equality compares all five fields, password included. This lets the server
    // page tell whether the boxes still hold the values it last tried.
    bool operator==(const ServerDetails&) const = default;

    // Why these cannot go into the setting and ~/.pgpass; empty when they can.
    QString refusal() const
    {
        // Each value is handed over with the label of its box. The result is empty only when every
        // one of the five may be written.
        return typedRefusal({{QStringLiteral("主機"), host},
                             {QStringLiteral("埠"), port},
                             {QStringLiteral("資料庫"), database},
                             {QStringLiteral("帳號"), user},
                             {QStringLiteral("密碼"), password}});
    }

    // The setting, without the password.
    QString conninfo() const
    {
        // The pairs come in the order host, port, dbname, user, joined by single spaces, with
        // conninfoValue applied to each value. An empty port is left out, so libpq uses its
        // default port.
        QStringList pairs;
        pairs << QStringLiteral("host=") + conninfoValue(host);
        if (!port.isEmpty())
            pairs << QStringLiteral("port=") + conninfoValue(port);
        pairs << QStringLiteral("dbname=") + conninfoValue(database);
        pairs << QStringLiteral("user=") + conninfoValue(user);
        return pairs.join(QLatin1Char(' '));
    }

    // The first four fields of this server's ~/.pgpass line. libpq looks a Unix socket up by its folder, and a
    // missing port as the default one.
    QString pgpassKey() const
    {
        // With an empty port, 5432 stands in for it, matching how libpq looks up a missing port.
        // The trailing colon matters for the startsWith match in writePgpass: user kim's key then
        // ends in "kim:" and cannot match a line for a user such as kimberly.
        return QStringList{pgpassField(host), pgpassField(port.isEmpty() ? QStringLiteral("5432") : port),
                           pgpassField(database), pgpassField(user)}
                   .join(QLatin1Char(':')) +
               QLatin1Char(':');
    }
};

// Writes ~/.pgpass with this server's line in place of the one it had, or added; only the owner may read it.
QString writePgpass(const QString& home, const ServerDetails& details)
{
    // Refused before any file is read or written.
    if (const QString refused = details.refusal(); !refused.isEmpty())
        return refused;
    const QString path = QDir(home).filePath(QStringLiteral(".pgpass"));
    QStringList lines;
    QFile old(path);
    // A missing file is started empty. An existing file that cannot be read is refused rather than
    // rewritten, because rewriting it would lose the other servers' lines.
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return QStringLiteral("無法讀取「%1」。").arg(QDir::toNativeSeparators(path));
        lines = QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'));
        // Trailing empty lines are dropped, and join adds exactly one newline at the end. Repeated
        // writes therefore never grow the file with blank lines.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QString key = details.pgpassKey();
    const QString line = key + pgpassField(details.password);
    bool replaced = false;
    // Only the first line with the same host, port, database and user is replaced. Every other
    // line keeps its place and text.
    for (QString& existing : lines) {
        if (existing.startsWith(key)) {
            existing = line;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << line;
    // QSaveFile writes to a temporary and renames it on commit, so an existing .pgpass is either
    // wholly replaced or left as it was.
    QSaveFile file(path);
    // Closed to everybody else before the password is written; libpq ignores a file others can read.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    if (!file.commit())
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

// The setting file holds the connection string only. mkpath also succeeds when the folder is
// already there; only a folder made here is narrowed to the owner.
QString writeSetting(const QString& folder, const ServerDetails& details)
{
    const bool existed = QDir(folder).exists();
    if (!QDir().mkpath(folder))
        return QStringLiteral("無法建立資料夾「%1」。").arg(QDir::toNativeSeparators(folder));
    if (!existed)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = QDir(folder).filePath(QString::fromLatin1("osmira.conf"));
    // As with .pgpass, a previous setting is replaced whole on commit or kept unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    file.write(
        QStringLiteral("# 本店資料庫伺服器（密碼在 ~/.pgpass，不寫在這裡）\n%1\n").arg(details.conninfo()).toUtf8());
    if (!file.commit())
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    return {};
}

// Where the shop is made: the wizard's folder, or a server that has no shop yet (its setting written for the desk once
// the shop is there). The pages share it; the choice page clears it.
struct ShopTarget {
    // The folder and home come from the wizard's constructor and never change; server is the only
    // part the pages set.
    QString folder;
    QString home;
    // Set by the server page only when it found a reachable database without the shop. The choice
    // page's validatePage resets it.
    std::optional<ServerDetails> server;
};

// Runs work with the server's connection string, the password given for this run only: a connection string never
// holds one (the data layer refuses it), so it goes to a password file of the run's own, closed to others and gone
// after.
QString withServer(const ServerDetails& details, const std::function<QString(const QString& conninfo)>& work)
{
    // conninfo never carries the password. When one was typed, it goes into a .pgpass inside a
    // temporary folder, and passfile points libpq at that file.
    QString conninfo = details.conninfo();
    // QTemporaryDir removes its folder and contents when it goes out of scope. That happens after
    // work returns, so the password file lasts exactly as long as this run.
    QTemporaryDir aside;
    // With no password typed, no passfile is named, and the connection goes however libpq would
    // otherwise make it.
    if (!details.password.isEmpty()) {
        const QString refusal =
            aside.isValid() ? writePgpass(aside.path(), details) : QStringLiteral("無法建立暫存資料夾。");
        if (!refusal.isEmpty())
            return refusal;
        conninfo +=
            QStringLiteral(" passfile=") + conninfoValue(QDir(aside.path()).filePath(QStringLiteral(".pgpass")));
    }
    return work(conninfo);
}

// The setting for the desk, and the password where libpq finds it: written once the server holds the shop.
QString writeServerSetting(const ShopTarget& target, const ServerDetails& details)
{
    // The password is written first. If .pgpass cannot be written, no setting points the desk at a
    // server it could not log into. If the setting then fails, .pgpass has already changed.
    QString refusal = writePgpass(target.home, details);
    if (refusal.isEmpty())
        refusal = writeSetting(target.folder, details);
    return refusal;
}

// What the summary adds after a shop was made on a server, or after its setting was written.
QString settingWrittenText(const ShopTarget& target, const ServerDetails& details)
{
    // The server page uses it for a server that has the shop, and the new-shop and Access pages
    // use it after making one.
    return QStringLiteral("已寫入設定「%1」：%2\n密碼存放在「%3」。")
        .arg(QDir::toNativeSeparators(QDir(target.folder).filePath(QStringLiteral("osmira.conf"))),
             describeLocation(details.conninfo()),
             QDir::toNativeSeparators(QDir(target.home).filePath(QStringLiteral(".pgpass"))));
}

// Any refusal of a job of the owner's, in the shop's language.
QString refusalOf(const std::function<void()>& job)
{
    // Only DataError becomes text; any other exception goes on to the caller. An empty result
    // means success, the same rule makeInFolder and the Job's done callbacks follow.
    try {
        job();
    } catch (const DataError& e) {
        return e.message();
    }
    return {};
}

// --- the pages ---

class ChoicePage final : public QWizardPage {
public:
    ChoicePage(const QString& folder, std::shared_ptr<ShopTarget> target) : m_target(std::move(target))
    {
        setTitle(QStringLiteral("歡迎使用 Osmira"));
        setSubTitle(
            QStringLiteral("資料夾「%1」中還沒有本店的資料。要怎麼開始？").arg(QDir::toNativeSeparators(folder)));
        m_newShop = new QRadioButton(QStringLiteral("開一家新店（設定人員和第一位員工）"));
        m_newShop->setObjectName(QStringLiteral("newShopChoice"));
        m_newShop->setChecked(true);
        m_demo = new QRadioButton(QStringLiteral("先看看示範店（有影片、會員和帳號的示範資料）"));
        m_demo->setObjectName(QStringLiteral("demoChoice"));
        m_access = new QRadioButton(QStringLiteral("把舊程式的 Access 檔轉過來"));
        m_access->setObjectName(QStringLiteral("accessChoice"));
        m_server = new QRadioButton(QStringLiteral("連到本店的資料庫伺服器"));
        m_server->setObjectName(QStringLiteral("serverChoice"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_newShop);
        layout->addWidget(m_demo);
        layout->addWidget(m_access);
        layout->addWidget(m_server);
        layout->addStretch();
    }

    // Checked in this order: demo, server, Access. With none of them checked, the new-shop choice,
    // which starts checked, leads on.
    int nextId() const override
    {
        if (m_demo->isChecked())
            return FirstRunWizard::DemoPage;
        if (m_server->isChecked())
            return FirstRunWizard::ServerPage;
        if (m_access->isChecked())
            return FirstRunWizard::AccessPage;
        return FirstRunWizard::NewShopPage;
    }

    bool validatePage() override
    {
        // From here the shop goes into the folder, unless the server page finds an empty server again.
        m_target->server.reset();
        return true;
    }

private:
    std::shared_ptr<ShopTarget> m_target;
    QRadioButton* m_newShop;
    QRadioButton* m_demo;
    QRadioButton* m_access;
    QRadioButton* m_server;
};

class NewShopPage final : public QWizardPage {
public:
    explicit NewShopPage(std::shared_ptr<ShopTarget> target) : m_target(std::move(target))
    {
        setTitle(QStringLiteral("開一家新店"));
        setSubTitle(QStringLiteral("設定人員登入「設定」修改本店的設定；第一位員工在櫃台登入。密碼都要輸入兩次。"));
        auto* form = new QWidget;
        auto* rows = new QFormLayout(form);
        m_settingsName = addBox(rows, QStringLiteral("settingsName"), QStringLiteral("設定人員姓名："), false);
        m_settingsNameError = addRefusal(rows, QStringLiteral("settingsNameError"));
        m_settingsPassword = addBox(rows, QStringLiteral("settingsPassword"), QStringLiteral("設定人員的密碼："), true);
        m_settingsAgain =
            addBox(rows, QStringLiteral("settingsPasswordAgain"), QStringLiteral("再輸入一次設定人員的密碼："), true);
        m_settingsPasswordError = addRefusal(rows, QStringLiteral("settingsPasswordError"));
        m_clerkName = addBox(rows, QStringLiteral("clerkName"), QStringLiteral("員工姓名："), false);
        m_clerkNameError = addRefusal(rows, QStringLiteral("clerkNameError"));
        m_clerkPassword = addBox(rows, QStringLiteral("clerkPassword"), QStringLiteral("員工的密碼："), true);
        m_clerkAgain =
            addBox(rows, QStringLiteral("clerkPasswordAgain"), QStringLiteral("再輸入一次員工的密碼："), true);
        m_clerkPasswordError = addRefusal(rows, QStringLiteral("clerkPasswordError"));
        m_job = std::make_unique<Job>(this, form);
        m_refusal = refusalLabel(QStringLiteral("newShopError"));
        layOutJobPage(this, form, m_refusal, *m_job);
    }

    // Next stays off while the shop is being made. The Job emits completeChanged at its end so
    // that this is read again.
    bool isComplete() const override { return !m_job->running(); }
    int nextId() const override { return FirstRunWizard::DonePage; }

    void initializePage() override
    {
        // Read on each arrival, because the server page may or may not have set a server since the
        // page was built.
        setTitle(m_target->server ? QStringLiteral("在伺服器上開一家新店") : QStringLiteral("開一家新店"));
    }

    bool validatePage() override
    {
        // The second call comes from the job's own next(). It passes without making the shop
        // twice.
        if (m_made)
            return true;
        // The command line's rules, said beside the box they are about: a name is not empty, a password is not
        // empty and is typed the same twice.
        bool ok = checkName(m_settingsName, m_settingsNameError);
        // Every check runs even after one fails, because ok stays on the right. An empty settings
        // name and mismatched clerk passwords are therefore both shown at once.
        ok = checkPassword(m_settingsPassword, m_settingsAgain, m_settingsPasswordError) && ok;
        ok = checkName(m_clerkName, m_clerkNameError) && ok;
        ok = checkPassword(m_clerkPassword, m_clerkAgain, m_clerkPasswordError) && ok;
        say(m_refusal, QString());
        if (!ok)
            return false;
        // Copied by value, so the worker thread never reads the widgets or the shared target while
        // the window may change them.
        const ShopTarget target = *m_target;
        const QString settingsName = m_settingsName->text().trimmed();
        const QString settingsPassword = m_settingsPassword->text();
        const QString clerkName = m_clerkName->text().trimmed();
        const QString clerkPassword = m_clerkPassword->text();
        // validatePage ends by returning false. The page stays until the job's done callback sets
        // m_made and calls next().
        m_job->start(
            wizard(), QStringLiteral("正在建立本店的資料（密碼加密要幾秒鐘）…"),
            [=] {
                // One maker for both places. It gets a file path inside the folder, or the
                // server's connection string from withServer.
                const auto make = [&](const QString& location) {
                    return makeShop(location, settingsName, settingsPassword, clerkName, clerkPassword);
                };
                if (target.server)
                    return withServer(*target.server, make);
                return makeInFolder(target.folder, make);
            },
            [this, target, settingsName, clerkName](const QString& refusal) {
                if (!refusal.isEmpty()) {
                    say(m_refusal, refusal);
                    return;
                }
                QString made;
                if (target.server) {
                    // The shop is on the server now: only then is the desk pointed at it.
                    const QString unwritten = writeServerSetting(target, *target.server);
                    if (!unwritten.isEmpty()) {
                        say(m_refusal, unwritten);
                        return;
                    }
                    made = QStringLiteral("已在%1上建立本店的資料：設定人員「%2」，員工「%3」。\n%4")
                               .arg(describeLocation(target.server->conninfo()), settingsName, clerkName,
                                    settingWrittenText(target, *target.server));
                } else {
                    made = QStringLiteral("已建立本店的資料檔「%1」：設定人員「%2」，員工「%3」。")
                               .arg(QDir::toNativeSeparators(shopFilePath(target.folder)), settingsName, clerkName);
                }
                // Set before next(), so the validatePage that QWizard::next() runs again returns
                // true at once.
                m_made = true;
                static_cast<FirstRunWizard*>(wizard())->setSummary(
                    made + QStringLiteral(
                               "\n\n按「完成」後，員工就可以登入。影片和其他員工可以在「Osmira 後台管理」中新增。"));
                wizard()->next();
            });
        return false;
    }

private:
    QLineEdit* addBox(QFormLayout* rows, const QString& name, const QString& label, bool password)
    {
        auto* box = new QLineEdit;
        box->setObjectName(name);
        if (password)
            box->setEchoMode(QLineEdit::Password);
        rows->addRow(label, box);
        return box;
    }

    QLabel* addRefusal(QFormLayout* rows, const QString& name)
    {
        QLabel* label = refusalLabel(name);
        rows->addRow(QString(), label);
        return label;
    }

    // A name of spaces only is refused. The name handed to the maker is the same trimmed text.
    static bool checkName(QLineEdit* box, QLabel* refusal)
    {
        const bool ok = !box->text().trimmed().isEmpty();
        say(refusal, ok ? QString() : QStringLiteral("姓名不可以是空的。"));
        return ok;
    }

    // On a problem, the repeat box is cleared and the focus goes to the first box, so the password
    // is typed again. For example, 「abc」 then 「abd」 shows the mismatch refusal and empties the
    // second box.
    static bool checkPassword(QLineEdit* first, QLineEdit* again, QLabel* refusal)
    {
        QString problem;
        // Emptiness is checked first, so two empty boxes get the empty-password refusal rather
        // than passing as equal.
        if (first->text().isEmpty())
            problem = QStringLiteral("密碼不可以是空的。");
        else if (first->text() != again->text())
            problem = QStringLiteral("兩次輸入的密碼不一樣，請重新輸入。");
        say(refusal, problem);
        if (!problem.isEmpty()) {
            again->clear();
            first->setFocus();
        }
        return problem.isEmpty();
    }

    std::shared_ptr<ShopTarget> m_target;
    QLineEdit* m_settingsName;
    QLabel* m_settingsNameError;
    QLineEdit* m_settingsPassword;
    QLineEdit* m_settingsAgain;
    QLabel* m_settingsPasswordError;
    QLineEdit* m_clerkName;
    QLabel* m_clerkNameError;
    QLineEdit* m_clerkPassword;
    QLineEdit* m_clerkAgain;
    QLabel* m_clerkPasswordError;
    QLabel* m_refusal;
    std::unique_ptr<Job> m_job;
    bool m_made = false;
};

class DemoPage final : public QWizardPage {
public:
    // The demo page takes no ShopTarget, so the demo always goes into the folder and never onto a
    // server. The clock is held by reference and must outlive the page.
    DemoPage(const QString& folder, const Clock& clock) : m_folder(folder), m_clock(clock)
    {
        setTitle(QStringLiteral("示範店"));
        setSubTitle(QStringLiteral("示範店有影片、會員、清單和幾位員工的帳號，可以隨意試用。按「下一步」建立。"));
        auto* form = new QWidget;
        m_job = std::make_unique<Job>(this, form);
        m_refusal = refusalLabel(QStringLiteral("demoError"));
        layOutJobPage(this, form, m_refusal, *m_job);
    }

    bool isComplete() const override { return !m_job->running(); }
    int nextId() const override { return FirstRunWizard::DonePage; }

    bool validatePage() override
    {
        if (m_made)
            return true;
        say(m_refusal, QString());
        const QString folder = m_folder;
        // Today's date is read on the window's thread, before the job starts, so the worker gets
        // only a date.
        const QDate today = m_clock.today();
        m_job->start(
            wizard(), QStringLiteral("正在建立示範店…"),
            [=] { return makeInFolder(folder, [&](const QString& path) { return makeDemoShop(path, today); }); },
            [this](const QString& refusal) {
                if (!refusal.isEmpty()) {
                    say(m_refusal, refusal);
                    return;
                }
                m_made = true;
                static_cast<FirstRunWizard*>(wizard())->setSummary(
                    QStringLiteral("已建立示範資料庫「%1」。\n\n%2")
                        .arg(QDir::toNativeSeparators(shopFilePath(m_folder)),
                             demoAccountLines().join(QLatin1Char('\n'))));
                wizard()->next();
            });
        return false;
    }

private:
    QString m_folder;
    const Clock& m_clock;
    QLabel* m_refusal;
    std::unique_ptr<Job> m_job;
    bool m_made = false;
};

class AccessPage final : public QWizardPage {
public:
    AccessPage(std::shared_ptr<ShopTarget> target, FileDialogs& files) : m_target(std::move(target)), m_files(files)
    {
        setTitle(QStringLiteral("舊程式的 Access 檔"));
        auto* form = new QWidget;
        auto* rows = new QVBoxLayout(form);
        rows->setContentsMargins(0, 0, 0, 0);
        auto* fileRow = new QHBoxLayout;
        m_fileLabel = new QLabel(QStringLiteral("（還沒有選擇檔案）"));
        m_fileLabel->setObjectName(QStringLiteral("accessFileLabel"));
        m_fileLabel->setWordWrap(true);
        auto* choose = new QPushButton(QStringLiteral("選擇檔案…"));
        choose->setObjectName(QStringLiteral("chooseAccessFile"));
        fileRow->addWidget(m_fileLabel, 1);
        fileRow->addWidget(choose);
        rows->addLayout(fileRow);
        m_tables = new QTableWidget(0, 2);
        m_tables->setObjectName(QStringLiteral("accessTables"));
        m_tables->setHorizontalHeaderLabels({QStringLiteral("資料表"), QStringLiteral("筆數")});
        m_tables->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        m_tables->verticalHeader()->hide();
        m_tables->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_tables->setSelectionMode(QAbstractItemView::NoSelection);
        rows->addWidget(m_tables);
        m_refused = new QPlainTextEdit;
        m_refused->setObjectName(QStringLiteral("accessRefusals"));
        m_refused->setReadOnly(true);
        m_refused->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_refused->hide();
        connect(choose, &QPushButton::clicked, this, [this] { chooseFile(); });
        m_job = std::make_unique<Job>(this, form);
        m_refusal = refusalLabel(QStringLiteral("accessError"));
        layOutJobPage(this, form, m_refusal, *m_job);
        // The refused rows above the refusal, which points up to them (「見上方」).
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_refused, 1);
    }

    void initializePage() override
    {
        setSubTitle(
            QStringLiteral("選擇舊程式的資料檔（.mdb），看過其中的資料表和筆數後按「下一步」，轉成%1。轉入時有任何一筆"
                           "不能轉，就什麼都不建立，並列出不能轉的資料。")
                .arg(m_target->server
                         ? QStringLiteral("%1上本店的資料").arg(describeLocation(m_target->server->conninfo()))
                         : QStringLiteral("本店的資料檔")));
    }

    // Next needs a chosen file whose tables were read. m_oldFile is set only after a successful
    // read.
    bool isComplete() const override { return !m_job->running() && !m_oldFile.isEmpty(); }
    int nextId() const override { return FirstRunWizard::DonePage; }

    bool validatePage() override
    {
        if (m_made)
            return true;
        if (m_oldFile.isEmpty())
            return false;
        say(m_refusal, QString());
        // Rows refused by an earlier try are cleared before the new one.
        m_refused->clear();
        m_refused->hide();
        const ShopTarget target = *m_target;
        const QString oldFile = m_oldFile;
        // The progress callback checks through self that the page still exists before it uses
        // this.
        QPointer<QObject> self(this);
        // Reports a percent of done over total, kept within 0..100. For example, 3000 of 12000
        // gives 25. A total of zero reports nothing, which also avoids dividing by it. The watch
        // also holds the Job's stop flag.
        auto watch = std::make_shared<PostedWatch>(
            [self, this](qint64 done, qint64 total, qint64 rows) {
                if (self && total > 0)
                    m_job->showProgress(static_cast<int>(qBound(qint64(0), done * 100 / total, qint64(100))),
                                        QStringLiteral("正在轉入舊檔案的資料…已轉入 %1 筆").arg(rows));
            },
            m_job->stopFlag());
        // Shared with the worker, so the summary lines migrateShop returns outlive the worker
        // lambda and reach the done callback.
        auto lines = std::make_shared<QStringList>();
        // Started as stoppable (the last argument), so 「取消」 stays on and reaches the migration
        // through the watch's stop flag.
        m_job->start(
            wizard(), QStringLiteral("正在轉入舊檔案的資料…（按「取消」可以停止，什麼都不會留下）"),
            [target, oldFile, watch, lines] {
                const auto migrate = [&](const QString& location) {
                    // A DataError thrown by the migration becomes the refusal text. Otherwise, its
                    // lines become the summary.
                    return refusalOf([&] { *lines = migrateShop(oldFile, location, *watch); });
                };
                if (target.server)
                    return withServer(*target.server, migrate);
                return makeInFolder(target.folder, migrate);
            },
            [this, target, watch, lines](const QString& refusal) {
                // Refused rows are shown even when the migration was refused as a whole, because
                // the refusal points up to them.
                const QStringList refused = watch->refusals.lines();
                if (!refused.isEmpty()) {
                    m_refused->setPlainText(refused.join(QLatin1Char('\n')));
                    m_refused->show();
                }
                if (!refusal.isEmpty()) {
                    say(m_refusal, refusal);
                    return;
                }
                QString summary = lines->join(QLatin1Char('\n'));
                if (target.server) {
                    const QString unwritten = writeServerSetting(target, *target.server);
                    if (!unwritten.isEmpty()) {
                        say(m_refusal, unwritten);
                        return;
                    }
                    summary += QStringLiteral("\n") + settingWrittenText(target, *target.server);
                }
                m_made = true;
                static_cast<FirstRunWizard*>(wizard())->setSummary(
                    summary + QStringLiteral("\n\n按「完成」後，舊程式的員工就可以用原來的密碼登入。"));
                wizard()->next();
            },
            true);
        return false;
    }

private:
    void chooseFile()
    {
        // The dialog opens in the home folder.
        const QString file = m_files.openFile(QStringLiteral("選擇舊程式的 Access 檔"), m_target->home,
                                              QStringLiteral("Access 檔 (*.mdb);;所有檔案 (*)"));
        // A cancelled dialog leaves the earlier file and its tables as they were.
        if (file.isEmpty())
            return;
        // Cleared before the read, so Next stays off until the new file is read, and a failed read
        // leaves no file chosen. The Job's end emits completeChanged, so the button follows.
        m_oldFile.clear();
        m_tables->setRowCount(0);
        m_refused->hide();
        say(m_refusal, QString());
        m_fileLabel->setText(QDir::toNativeSeparators(file));
        // The file's catalogue is read by a process of its own, as the migration reads it: off the window's thread.
        auto tables = std::make_shared<std::vector<OldTable>>();
        // This read uses the same Job as the migration but is not stoppable. 「取消」 stays off while
        // it runs.
        m_job->start(
            wizard(), QStringLiteral("正在讀取「%1」…").arg(QFileInfo(file).fileName()),
            [file, tables] { return refusalOf([&] { *tables = accessTables(file); }); },
            [this, file, tables](const QString& refusal) {
                if (!refusal.isEmpty()) {
                    say(m_refusal, refusal);
                    return;
                }
                m_tables->setRowCount(static_cast<int>(tables->size()));
                for (int r = 0; r < static_cast<int>(tables->size()); ++r) {
                    const OldTable& table = tables->at(static_cast<std::size_t>(r));
                    m_tables->setItem(r, 0, new QTableWidgetItem(table.name));
                    auto* count = new QTableWidgetItem(QString::number(table.rows));
                    // The row counts are right-aligned, so their digits line up.
                    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    m_tables->setItem(r, 1, count);
                }
                // Set only here, after the whole list was shown. The emit makes Next available for
                // this file.
                m_oldFile = file;
                emit completeChanged();
            });
    }

    std::shared_ptr<ShopTarget> m_target;
    FileDialogs& m_files;
    QLabel* m_fileLabel;
    QTableWidget* m_tables;
    QPlainTextEdit* m_refused;
    QLabel* m_refusal;
    std::unique_ptr<Job> m_job;
    QString m_oldFile; // chosen and read
    bool m_made = false;
};

class ServerPage final : public QWizardPage {
public:
    explicit ServerPage(std::shared_ptr<ShopTarget> target) : m_target(std::move(target))
    {
        setTitle(QStringLiteral("本店的資料庫伺服器"));
        setSubTitle(QStringLiteral("填上伺服器的連線資料，按「測試連線」。連得上才能繼續；密碼存放在家目錄的 "
                                   ".pgpass（只有您能讀），不寫在設定中。"));
        auto* form = new QWidget;
        auto* rows = new QFormLayout(form);
        // The boxes start with port 5432 and database osmira. Host, user and password start empty.
        m_host = addBox(rows, QStringLiteral("serverHost"), QStringLiteral("主機："), QString());
        m_port = addBox(rows, QStringLiteral("serverPort"), QStringLiteral("埠："), QStringLiteral("5432"));
        m_database =
            addBox(rows, QStringLiteral("serverDatabase"), QStringLiteral("資料庫："), QStringLiteral("osmira"));
        m_user = addBox(rows, QStringLiteral("serverUser"), QStringLiteral("帳號："), QString());
        m_password = addBox(rows, QStringLiteral("serverPassword"), QStringLiteral("密碼："), QString());
        m_password->setEchoMode(QLineEdit::Password);
        auto* test = new QPushButton(QStringLiteral("測試連線"));
        test->setObjectName(QStringLiteral("testConnection"));
        rows->addRow(QString(), test);
        connect(test, &QPushButton::clicked, this, [this] { tryServer(); });
        // A server without a shop yet: the shop can be made there, as the command line makes it.
        m_makeHere = new QWidget;
        m_makeHere->setObjectName(QStringLiteral("serverMakeShop"));
        m_newShopHere = new QRadioButton(QStringLiteral("在伺服器上開一家新店（設定人員和第一位員工）"));
        m_newShopHere->setObjectName(QStringLiteral("serverNewShopChoice"));
        m_newShopHere->setChecked(true);
        m_accessHere = new QRadioButton(QStringLiteral("把舊程式的 Access 檔轉到伺服器上"));
        m_accessHere->setObjectName(QStringLiteral("serverAccessChoice"));
        auto* choices = new QVBoxLayout(m_makeHere);
        choices->setContentsMargins(0, 0, 0, 0);
        choices->addWidget(m_newShopHere);
        choices->addWidget(m_accessHere);
        m_makeHere->hide();
        rows->addRow(QString(), m_makeHere);
        m_job = std::make_unique<Job>(this, form);
        m_status = new QLabel;
        m_status->setObjectName(QStringLiteral("serverStatus"));
        m_status->setWordWrap(true);
        layOutJobPage(this, form, m_status, *m_job);
    }

    // Next needs a finished test, and the boxes must still hold exactly the tested values,
    // password included. Any edit emits completeChanged (see addBox), so this is read again.
    bool isComplete() const override { return !m_job->running() && m_tested && *m_tested == details(); }

    int nextId() const override
    {
        // A server that already holds the shop ends at the summary. An empty one goes to the page
        // for the chosen way of making the shop.
        if (!m_emptyServer)
            return FirstRunWizard::DonePage;
        return m_accessHere->isChecked() ? FirstRunWizard::AccessPage : FirstRunWizard::NewShopPage;
    }

    bool validatePage() override
    {
        // Only a server just tried with these very values is written.
        if (!isComplete())
            return false;
        const ServerDetails tested = details();
        if (m_emptyServer) {
            // The setting is written once the shop is there, by the page that makes it.
            m_target->server = tested;
            return true;
        }
        // A server with the shop already there gets .pgpass and its setting written now. A failure
        // keeps the page and shows why.
        const QString refusal = writeServerSetting(*m_target, tested);
        if (!refusal.isEmpty()) {
            showStatus(refusal, false);
            return false;
        }
        static_cast<FirstRunWizard*>(wizard())->setSummary(settingWrittenText(*m_target, tested) +
                                                           QStringLiteral("\n\n按「完成」後開啟伺服器上本店的資料。"));
        return true;
    }

private:
    QLineEdit* addBox(QFormLayout* rows, const QString& name, const QString& label, const QString& value)
    {
        auto* box = new QLineEdit(value);
        box->setObjectName(name);
        rows->addRow(label, box);
        // Another value is another server: it has to be tried again.
        connect(box, &QLineEdit::textChanged, this, [this] { emit completeChanged(); });
        return box;
    }

    ServerDetails details() const
    {
        // The password is the only field not trimmed: its spaces may belong to it.
        return {m_host->text().trimmed(), m_port->text().trimmed(), m_database->text().trimmed(),
                m_user->text().trimmed(), m_password->text()};
    }

    void showStatus(const QString& text, bool good)
    {
        m_status->setStyleSheet(good ? QStringLiteral("color: #1b5e20;") : QStringLiteral("color: #b00020;"));
        m_status->setText(text);
    }

    void tryServer()
    {
        const ServerDetails tried = details();
        // The port may stay empty; conninfo and pgpassKey then use the default.
        if (tried.host.isEmpty() || tried.database.isEmpty() || tried.user.isEmpty()) {
            showStatus(QStringLiteral("請填上主機、資料庫和帳號。"), false);
            return;
        }
        if (const QString refused = tried.refusal(); !refused.isEmpty()) {
            showStatus(refused, false);
            return;
        }
        // The previous result is dropped before the new try, so Next stays off if this one fails
        // or is still running.
        m_tested.reset();
        m_emptyServer = false;
        m_makeHere->hide();
        showStatus(QString(), true);
        // The shop opened as the desk opens it (a connection over a network must be verified), with the password
        // given for this try only. A database the login reaches but without the shop's tables is a server on which
        // the shop can be made.
        auto noShop = std::make_shared<bool>(false);
        m_job->start(
            wizard(), QStringLiteral("正在連線到%1…").arg(describeLocation(tried.conninfo())),
            [tried, noShop] {
                return withServer(tried, [&](const QString& conninfo) {
                    try {
                        // The shop is opened and let go at once; only whether it opens matters.
                        // NotShopFile means a reachable database without the shop's tables. Any
                        // other error is the refusal shown.
                        Shop::openExisting(conninfo);
                    } catch (const DataError& e) {
                        if (e.kind() != DataError::Kind::NotShopFile)
                            return e.message();
                        *noShop = true;
                    }
                    return QString();
                });
            },
            [this, tried, noShop](const QString& refusal) {
                if (!refusal.isEmpty()) {
                    showStatus(refusal, false);
                    return;
                }
                // Kept only on success, so isComplete compares the boxes against values that
                // actually connected.
                m_tested = tried;
                m_emptyServer = *noShop;
                if (m_emptyServer) {
                    showStatus(QStringLiteral("連線成功，但%1上還沒有本店的資料。可以在那裡開一家新店，或把舊程式的 "
                                              "Access 檔轉過去：選好後按「下一步」。")
                                   .arg(describeLocation(tried.conninfo())),
                               true);
                    m_makeHere->show();
                } else {
                    showStatus(QStringLiteral("連線成功：%1上有本店的資料。").arg(describeLocation(tried.conninfo())),
                               true);
                }
                emit completeChanged();
            });
    }

    std::shared_ptr<ShopTarget> m_target;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QWidget* m_makeHere;
    QRadioButton* m_newShopHere;
    QRadioButton* m_accessHere;
    QLabel* m_status;
    std::unique_ptr<Job> m_job;
    std::optional<ServerDetails> m_tested;
    bool m_emptyServer = false;
};

class DonePage final : public QWizardPage {
public:
    DonePage()
    {
        setTitle(QStringLiteral("完成"));
        m_summary = new QLabel;
        m_summary->setObjectName(QStringLiteral("summary"));
        m_summary->setWordWrap(true);
        m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_summary);
        layout->addStretch();
    }

    // Pages that finish their work fill the summary before they call next().
    void setSummary(const QString& text) { m_summary->setText(text); }

    // The last page whichever way led here: without this the next page by number (the Access page, added after it)
    // would follow, and the summary's 「完成」 would be a 「下一步」 leading back into the Access file's choice.
    int nextId() const override { return -1; }

private:
    QLabel* m_summary;
};

} // namespace

// One ShopTarget is shared by the choice, new-shop, Access and server pages. The demo page gets
// only the folder.
FirstRunWizard::FirstRunWizard(const QString& folder, const QString& home, const Clock& clock, FileDialogs& files,
                               QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("firstRunWizard"));
    setWindowTitle(QStringLiteral("Osmira：第一次使用"));
    setWizardStyle(QWizard::ModernStyle);
    // No 「上一步」 or 「取消」 on the summary page. A shop already made there cannot be stepped back from.
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步 >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    auto target = std::make_shared<ShopTarget>(ShopTarget{folder, home, std::nullopt});
    // The class keyword is needed here and below, because inside the wizard the page enumerators
    // such as ChoicePage hide the page classes of the same names.
    setPage(ChoicePage, new class ChoicePage(folder, target));
    setPage(NewShopPage, new class NewShopPage(target));
    setPage(DemoPage, new class DemoPage(folder, clock));
    setPage(AccessPage, new class AccessPage(target, files));
    setPage(ServerPage, new class ServerPage(target));
    setPage(DonePage, new class DonePage);
    // The choice page always comes first. The other pages are reached only through nextId.
    setStartId(ChoicePage);
    resize(640, 520);
}

FirstRunWizard::~FirstRunWizard() = default;

bool FirstRunWizard::busy() const
{
    // Any page's running job counts, whichever page is showing.
    return property(kBusyProperty).toInt() > 0;
}

void FirstRunWizard::reject()
{
    // A shop half made is never left: while a job runs the wizard waits for it (its buttons are off meanwhile, but
    // for the 「取消」 of a job that can stop, which asks it to).
    if (busy()) {
        // A job that cannot stop leaves 「取消」 off, so reject() can still come while busy, for
        // example from the Escape key. The signal then has no listener, and the wizard simply
        // stays open.
        emit stopRequested();
        return;
    }
    QWizard::reject();
}

void FirstRunWizard::setSummary(const QString& text)
{
    // The page is found by its enumerator and cast to the page class, so the text lands on the one
    // summary label.
    static_cast<class DonePage*>(page(DonePage))->setSummary(text);
}

} // namespace osmira::office
