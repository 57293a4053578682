/*
 * Resolves a help page name to a local file URL and opens it with the desktop's URL handler.
 * HelpDirectory takes the environment variable when it is set and not empty, otherwise a path
 * relative to the program's directory. HelpPageUrl splits off an optional "#anchor", refuses names
 * holding "/", and needs the file to exist. OpenHelpTopic passes the URL to the test opener when
 * one is set, otherwise to QDesktopServices.
 */
#include "app/HelpLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace qv::app {
namespace {

// A function-local static, so the opener exists on first use; it stays empty until
// SetHelpOpenerForTesting fills it.
std::function<bool(const QUrl&)>& TestOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// Converts by explicit length, because a string_view need not end in a NUL.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

QString HelpDirectory()
{
    // An empty value counts as unset.
    const QByteArray configured = qgetenv("VAROSCOPE_HELP_DIR");
    if (!configured.isEmpty())
        return QFile::decodeName(configured);
    // Without an application object the program directory is unknown.
    if (QCoreApplication::instance() == nullptr)
        return {};
    // cleanPath folds the "..", so "/opt/x/bin" gives "/opt/x/share/varoscope/help".
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/varoscope/help"));
}

std::optional<QUrl> HelpPageUrl(std::string_view page)
{
    // For "alarms.html#setup" the '#' sits at 11: the file is "alarms.html" and the fragment is
    // "setup".
    const std::size_t hash = page.find('#');
    const std::string_view file = page.substr(0, hash);
    // A page is a plain file name: nothing outside the help directory opens.
    if (file.empty() || file.find('/') != std::string_view::npos)
        return std::nullopt;
    const QString directory = HelpDirectory();
    if (directory.isEmpty())
        return std::nullopt;
    const QFileInfo info(QDir(directory).filePath(FromUtf8(file)));
    if (!info.isFile())
        return std::nullopt;
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    // A trailing "#", as in "alarms.html#", gives no fragment, because hash + 1 equals the size.
    if (hash != std::string_view::npos && hash + 1 < page.size())
        url.setFragment(FromUtf8(page.substr(hash + 1)));
    return url;
}

bool OpenHelpTopic(std::string_view page)
{
    const std::optional<QUrl> url = HelpPageUrl(page);
    if (!url)
        return false;
    // An empty std::function tests false, so the desktop opens the URL unless a test opener is
    // set.
    if (const auto& opener = TestOpener())
        return opener(*url);
    return QDesktopServices::openUrl(*url);
}

bool OpenDefaultHelp() { return OpenHelpTopic(help::kOverviewPage); }

void SetHelpOpenerForTesting(std::function<bool(const QUrl&)> opener) { TestOpener() = std::move(opener); }

} // namespace qv::app
