/*
 * Start-up steps shared by the desk and the back office: one function answers what needs no
 * window, and the Qt set-up follows once QApplication exists.
 */
#include "app/ProgramStart.h"

#include "app/Fonts.h"
#include "app/RunOptions.h"
#include "version/Version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

namespace osmira {

std::optional<int> answerBeforeWindows(int argc, char* argv[], const char* program, const QString& usage,
                                       const QString& noDisplay)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // --version is checked first, so a command line holding both --version and --help prints only
    // the version.
    if (arguments.contains(QLatin1String("--version"))) {
        std::printf("%s %s\n", program, kVersion);
        return 0;
    }
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(usage.toUtf8().constData(), stdout);
        return 0;
    }
    // Works on the raw arguments, before Qt takes -platform out, so a platform given on the
    // command line is seen.
    if (const QString why = missingDisplay(arguments, QProcessEnvironment::systemEnvironment()); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", (noDisplay.isEmpty() ? why : noDisplay).toUtf8().constData());
        return 1;
    }
    return std::nullopt;
}

bool installQtTranslations()
{
    // Parented to the application, so it is freed with it; when loading fails it is deleted at
    // once and nothing is installed.
    auto* translator = new QTranslator(QCoreApplication::instance()); // lives as long as the application
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                          QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void setUpWindows(const QString& desktopFileName)
{
    // No display name: on X11 Qt would add it to every caption ("登入 — Osmira"); message boxes take the
    // application name as their title.
    QApplication::setApplicationName(QStringLiteral("Osmira"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    installQtTranslations();
    installFontSubstitutions();
    // Set after the substitutions, so the default face resolves through them.
    QApplication::setFont(windowDefaultFont());
    QGuiApplication::setDesktopFileName(desktopFileName);
}

} // namespace osmira
