#include "office/FirstRunWizard.h"

#include "data/DataError.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/ShopLocation.h"
#include "office/OwnerJobs.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <QWizardPage>

#include <functional>
#include <memory>
#include <optional>

namespace osmira::office {

namespace {

const char kBusyProperty[] = "osmiraBusyJobs";

QString shopFilePath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromUtf8(schema::kFileName));
}

QLabel* refusalLabel(const QString& name)
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void say(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// One long job of a page: it runs on a thread of its own while the page shows a moving bar, and its result comes
// back on the window's thread. The wizard counts running jobs, so that it is not left while one runs.
class Job {
public:
    Job(QWizardPage* page, QWidget* form) : m_page(page), m_form(form)
    {
        m_bar = new QProgressBar;
        m_bar->setObjectName(QStringLiteral("busyBar"));
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_bar->hide();
        m_waiting = new QLabel;
        m_waiting->setObjectName(QStringLiteral("busyText"));
        m_waiting->hide();
    }

    ~Job()
    {
        if (m_thread)
            m_thread->wait();
    }

    QWidget* bar() const { return m_bar; }
    QWidget* waitingText() const { return m_waiting; }
    bool running() const { return m_thread != nullptr; }

    void start(QWizard* wizard, const QString& waitingFor, std::function<QString()> work,
               std::function<void(const QString&)> done)
    {
        wizard->setProperty(kBusyProperty, wizard->property(kBusyProperty).toInt() + 1);
        m_form->setEnabled(false);
        for (const auto which :
             {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton})
            wizard->button(which)->setEnabled(false);
        m_waiting->setText(waitingFor);
        m_waiting->show();
        m_bar->show();
        m_thread = QThread::create([this, work = std::move(work)] { m_result = work(); });
        QObject::connect(m_thread, &QThread::finished, m_page, [this, wizard, done = std::move(done)] {
            m_thread->deleteLater();
            m_thread = nullptr;
            m_bar->hide();
            m_waiting->hide();
            m_form->setEnabled(true);
            wizard->setProperty(kBusyProperty, wizard->property(kBusyProperty).toInt() - 1);
            wizard->button(QWizard::BackButton)->setEnabled(true);
            wizard->button(QWizard::CancelButton)->setEnabled(true);
            wizard->button(QWizard::NextButton)->setEnabled(true);
            wizard->button(QWizard::FinishButton)->setEnabled(true);
            emit m_page->completeChanged();
            done(m_result);
        });
        m_thread->start();
    }

private:
    QWizardPage* m_page;
    QWidget* m_form;
    QProgressBar* m_bar;
    QLabel* m_waiting;
    QThread* m_thread = nullptr;
    QString m_result;
};

// A page with a long job, from the top: its boxes, what it refuses or found, what it waits for and the moving bar.
void layOutJobPage(QWizardPage* page, QWidget* form, QLabel* said, const Job& job)
{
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
    const bool existed = QDir(folder).exists();
    if (!existed && !QDir().mkpath(folder))
        return QStringLiteral("無法建立資料夾「%1」。").arg(QDir::toNativeSeparators(folder));
    const QString refusal = make(shopFilePath(folder));
    if (!refusal.isEmpty() && !existed)
        QDir().rmdir(folder);
    return refusal;
}

// --- the pages ---

class ChoicePage final : public QWizardPage {
public:
    explicit ChoicePage(const QString& folder)
    {
        setTitle(QStringLiteral("歡迎使用 Osmira"));
        setSubTitle(
            QStringLiteral("資料夾「%1」中還沒有本店的資料。要怎麼開始？").arg(QDir::toNativeSeparators(folder)));
        m_newShop = new QRadioButton(QStringLiteral("開一家新店（設定人員和第一位員工）"));
        m_newShop->setObjectName(QStringLiteral("newShopChoice"));
        m_newShop->setChecked(true);
        m_demo = new QRadioButton(QStringLiteral("先看看示範店（有影片、會員和帳號的示範資料）"));
        m_demo->setObjectName(QStringLiteral("demoChoice"));
        m_server = new QRadioButton(QStringLiteral("連到本店的資料庫伺服器"));
        m_server->setObjectName(QStringLiteral("serverChoice"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_newShop);
        layout->addWidget(m_demo);
        layout->addWidget(m_server);
        layout->addStretch();
    }

    int nextId() const override
    {
        if (m_demo->isChecked())
            return FirstRunWizard::DemoPage;
        if (m_server->isChecked())
            return FirstRunWizard::ServerPage;
        return FirstRunWizard::NewShopPage;
    }

private:
    QRadioButton* m_newShop;
    QRadioButton* m_demo;
    QRadioButton* m_server;
};

class NewShopPage final : public QWizardPage {
public:
    explicit NewShopPage(const QString& folder) : m_folder(folder)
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

    bool isComplete() const override { return !m_job->running(); }
    int nextId() const override { return FirstRunWizard::DonePage; }

    bool validatePage() override
    {
        if (m_made)
            return true;
        // The command line's rules, said beside the box they are about: a name is not empty, a password is not
        // empty and is typed the same twice.
        bool ok = checkName(m_settingsName, m_settingsNameError);
        ok = checkPassword(m_settingsPassword, m_settingsAgain, m_settingsPasswordError) && ok;
        ok = checkName(m_clerkName, m_clerkNameError) && ok;
        ok = checkPassword(m_clerkPassword, m_clerkAgain, m_clerkPasswordError) && ok;
        say(m_refusal, QString());
        if (!ok)
            return false;
        const QString folder = m_folder;
        const QString settingsName = m_settingsName->text().trimmed();
        const QString settingsPassword = m_settingsPassword->text();
        const QString clerkName = m_clerkName->text().trimmed();
        const QString clerkPassword = m_clerkPassword->text();
        m_job->start(
            wizard(), QStringLiteral("正在建立本店的資料（密碼加密要幾秒鐘）…"),
            [=] {
                return makeInFolder(folder, [&](const QString& path) {
                    return makeShop(path, settingsName, settingsPassword, clerkName, clerkPassword);
                });
            },
            [this, settingsName, clerkName](const QString& refusal) {
                if (!refusal.isEmpty()) {
                    say(m_refusal, refusal);
                    return;
                }
                m_made = true;
                static_cast<FirstRunWizard*>(wizard())->setSummary(
                    QStringLiteral("已建立本店的資料檔「%1」：設定人員「%2」，員工「%3」。\n\n"
                                   "按「完成」後，員工就可以登入。影片和其他員工可以在「Osmira 後台管理」中新增。")
                        .arg(QDir::toNativeSeparators(shopFilePath(m_folder)), settingsName, clerkName));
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

    static bool checkName(QLineEdit* box, QLabel* refusal)
    {
        const bool ok = !box->text().trimmed().isEmpty();
        say(refusal, ok ? QString() : QStringLiteral("姓名不可以是空的。"));
        return ok;
    }

    static bool checkPassword(QLineEdit* first, QLineEdit* again, QLabel* refusal)
    {
        QString problem;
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

    QString m_folder;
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

// A value of a libpq connection string: quoted when it holds a space, a quote or a backslash, or is empty.
QString conninfoValue(const QString& value)
{
    if (!value.isEmpty() && !value.contains(QLatin1Char(' ')) && !value.contains(QLatin1Char('\'')) &&
        !value.contains(QLatin1Char('\\')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A field of a ~/.pgpass line, as libpq reads it back.
QString pgpassField(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String(":"), QLatin1String("\\:"));
    return escaped;
}

struct ServerDetails {
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;

    bool operator==(const ServerDetails&) const = default;

    // The setting, without the password.
    QString conninfo() const
    {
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
        return QStringList{pgpassField(host), pgpassField(port.isEmpty() ? QStringLiteral("5432") : port),
                           pgpassField(database), pgpassField(user)}
                   .join(QLatin1Char(':')) +
               QLatin1Char(':');
    }
};

// Writes ~/.pgpass with this server's line in place of the one it had, or added; only the owner may read it.
QString writePgpass(const QString& home, const ServerDetails& details)
{
    const QString path = QDir(home).filePath(QStringLiteral(".pgpass"));
    QStringList lines;
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return QStringLiteral("無法讀取「%1」。").arg(QDir::toNativeSeparators(path));
        lines = QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QString key = details.pgpassKey();
    const QString line = key + pgpassField(details.password);
    bool replaced = false;
    for (QString& existing : lines) {
        if (existing.startsWith(key)) {
            existing = line;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines << line;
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

QString writeSetting(const QString& folder, const ServerDetails& details)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("無法建立資料夾「%1」。").arg(QDir::toNativeSeparators(folder));
    const QString path = QDir(folder).filePath(QString::fromLatin1("osmira.conf"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    file.write(
        QStringLiteral("# 本店資料庫伺服器（密碼在 ~/.pgpass，不寫在這裡）\n%1\n").arg(details.conninfo()).toUtf8());
    if (!file.commit())
        return QStringLiteral("無法寫入「%1」。").arg(QDir::toNativeSeparators(path));
    return {};
}

class ServerPage final : public QWizardPage {
public:
    ServerPage(const QString& folder, const QString& home) : m_folder(folder), m_home(home)
    {
        setTitle(QStringLiteral("本店的資料庫伺服器"));
        setSubTitle(QStringLiteral("填上伺服器的連線資料，按「測試連線」。連得上才能繼續；密碼存放在家目錄的 "
                                   ".pgpass（只有您能讀），不寫在設定中。"));
        auto* form = new QWidget;
        auto* rows = new QFormLayout(form);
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
        m_job = std::make_unique<Job>(this, form);
        m_status = new QLabel;
        m_status->setObjectName(QStringLiteral("serverStatus"));
        m_status->setWordWrap(true);
        layOutJobPage(this, form, m_status, *m_job);
    }

    bool isComplete() const override { return !m_job->running() && m_tested && *m_tested == details(); }
    int nextId() const override { return FirstRunWizard::DonePage; }

    bool validatePage() override
    {
        // Only a server just tried with these very values is written.
        if (!isComplete())
            return false;
        const ServerDetails tested = details();
        QString refusal = writePgpass(m_home, tested);
        if (refusal.isEmpty())
            refusal = writeSetting(m_folder, tested);
        if (!refusal.isEmpty()) {
            showStatus(refusal, false);
            return false;
        }
        static_cast<FirstRunWizard*>(wizard())->setSummary(
            QStringLiteral("已寫入設定「%1」：%2\n密碼存放在「%3」。\n\n按「完成」後開啟伺服器上本店的資料。")
                .arg(QDir::toNativeSeparators(QDir(m_folder).filePath(QStringLiteral("osmira.conf"))),
                     describeLocation(tested.conninfo()),
                     QDir::toNativeSeparators(QDir(m_home).filePath(QStringLiteral(".pgpass")))));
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
        if (tried.host.isEmpty() || tried.database.isEmpty() || tried.user.isEmpty()) {
            showStatus(QStringLiteral("請填上主機、資料庫和帳號。"), false);
            return;
        }
        m_tested.reset();
        showStatus(QString(), true);
        // The shop opened as the desk opens it (a connection over a network must be verified), with the password
        // given for this try only.
        m_job->start(
            wizard(), QStringLiteral("正在連線到%1…").arg(describeLocation(tried.conninfo())),
            [tried] {
                try {
                    // A connection string never holds a password (the data layer refuses one): the password goes
                    // to a password file of this try's own, closed to others and gone after.
                    QString conninfo = tried.conninfo();
                    QTemporaryDir aside;
                    if (!tried.password.isEmpty()) {
                        const QString refusal =
                            aside.isValid() ? writePgpass(aside.path(), tried) : QStringLiteral("無法建立暫存資料夾。");
                        if (!refusal.isEmpty())
                            return refusal;
                        conninfo += QStringLiteral(" passfile=") +
                                    conninfoValue(QDir(aside.path()).filePath(QStringLiteral(".pgpass")));
                    }
                    Database::openExisting(conninfo);
                } catch (const DataError& e) {
                    return e.message();
                }
                return QString();
            },
            [this, tried](const QString& refusal) {
                if (!refusal.isEmpty()) {
                    showStatus(refusal, false);
                    return;
                }
                m_tested = tried;
                showStatus(QStringLiteral("連線成功：%1上有本店的資料。").arg(describeLocation(tried.conninfo())),
                           true);
                emit completeChanged();
            });
    }

    QString m_folder;
    QString m_home;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_status;
    std::unique_ptr<Job> m_job;
    std::optional<ServerDetails> m_tested;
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

    void setSummary(const QString& text) { m_summary->setText(text); }

private:
    QLabel* m_summary;
};

} // namespace

FirstRunWizard::FirstRunWizard(const QString& folder, const QString& home, const Clock& clock, QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("firstRunWizard"));
    setWindowTitle(QStringLiteral("Osmira：第一次使用"));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< 上一步"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步 >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    setPage(ChoicePage, new class ChoicePage(folder));
    setPage(NewShopPage, new class NewShopPage(folder));
    setPage(DemoPage, new class DemoPage(folder, clock));
    setPage(ServerPage, new class ServerPage(folder, home));
    setPage(DonePage, new class DonePage);
    setStartId(ChoicePage);
    resize(640, 520);
}

FirstRunWizard::~FirstRunWizard() = default;

bool FirstRunWizard::busy() const
{
    return property(kBusyProperty).toInt() > 0;
}

void FirstRunWizard::reject()
{
    // A shop half made is never left: while a job runs the wizard waits for it (its buttons are off meanwhile).
    if (busy())
        return;
    QWizard::reject();
}

void FirstRunWizard::setSummary(const QString& text)
{
    static_cast<class DonePage*>(page(DonePage))->setSummary(text);
}

} // namespace osmira::office
