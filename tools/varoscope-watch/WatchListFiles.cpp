#include "WatchListFiles.h"

#include "document/ArchiveText.h"
#include "document/OptionsFile.h"
#include "fen/osdep/ErrnoMapping.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::tools {
namespace {

bool IsDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// Blanks, a sign and at least one digit, and nothing after: the count as
/// the document reader would read it, without the fallback to 0.
bool IsNumberField(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    return i > digits && i == text.size();
}

std::string ErrnoReason(int error)
{
    char buffer[256];
    return fen::osdep::ErrnoText(error, buffer, sizeof buffer);
}

} // namespace

document::DocumentContents CheckWatchListFile(const std::string& path)
{
    if (IsDirectory(path))
        throw std::runtime_error("cannot open the watch list " + path + ": it names a directory");
    // Its message names the path and the reason.
    const std::string bytes = document::ReadWholeFile(path);
    try {
        document::ArchiveReader reader(bytes);
        const std::string count = reader.ReadText();
        if (!IsNumberField(count))
            throw std::runtime_error(path + " is not a watch list: its item count \"" + count.substr(0, 40) +
                                     "\" is not a number");
        return document::DecodeDocument(bytes);
    } catch (const document::DocumentFormatError& e) {
        throw std::runtime_error(path + " is not a watch list: " + e.what());
    }
}

std::size_t AutoLoadedItemCount()
{
    // As CMonitorDoc::AutoLoad decides, without a document to load into.
    try {
        if (!document::ReadOptionsFile(document::OptionsFilePath()).autoloadLastView)
            return 0;
        return document::LoadDocument(document::AutoLoadFilePath()).items.size();
    } catch (const std::exception&) {
        return 0;
    }
}

void CheckSaveTarget(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || IsDirectory(path))
        throw std::runtime_error("cannot save the watch list as " + path + ": it names a directory");
    // A file made and removed where the save makes its temporary file.
    std::string probe = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + base +
                        ".XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        throw std::runtime_error("cannot save the watch list as " + path + ": " + ErrnoReason(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

} // namespace qv::tools
