#pragma once
/// \file
/// Opens the program's help pages in the desktop's browser.
///
/// The pages are HTML files in `<program directory>/../share/varoscope/help`,
/// or in the directory that the environment variable VAROSCOPE_HELP_DIR
/// names when it is set and not empty. A missing page or directory opens
/// nothing and shows no message.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string_view>

namespace qv::app {

/// File names of the help topics.
namespace help {
inline constexpr std::string_view kOverviewPage = "overview.html"; ///< the default topic
inline constexpr std::string_view kWatchListPage = "watch list.html";
inline constexpr std::string_view kBrowserPage = "browser.html";
inline constexpr std::string_view kAlarmsPage = "alarms.html";
inline constexpr std::string_view kWritingValuePage = "writing value to tag.html";
inline constexpr std::string_view kPropertiesPage = "viewing tag properties.html";
inline constexpr std::string_view kOptionsPage = "options.html";
inline constexpr std::string_view kFilesPage = "files.html";
inline constexpr std::string_view kCommandLinePage = "command line.html";
} // namespace help

/// The directory searched for help pages (it may not exist).
QString HelpDirectory();

/// The file URL of `page`, a file name in the help directory optionally
/// followed by "#" and an anchor; nothing when the name is empty, holds a
/// "/" or is "..", or when the file does not exist.
std::optional<QUrl> HelpPageUrl(std::string_view page);

/// Opens `page` (as for HelpPageUrl). Returns false, without a message,
/// when the page is missing or the desktop could not open it.
bool OpenHelpTopic(std::string_view page);

/// Opens the overview page.
bool OpenDefaultHelp();

/// Replaces what opens a page's URL (QDesktopServices::openUrl by default)
/// so that tests never start a browser; an empty function restores the
/// default. Not thread-safe: call it on the user-interface thread.
void SetHelpOpenerForTesting(std::function<bool(const QUrl&)> opener);

} // namespace qv::app
