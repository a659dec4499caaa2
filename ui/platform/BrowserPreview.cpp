// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrowserPreview.h"

#include "AppError.h"
#include "DocumentFile.h"
#include "Preview.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

// Writes a page to one fixed file in a folder of the user's own and has the desktop open it.
// ShowInBrowser prepares the folder, then the file, and only then writes, so the page's text never
// lands in a file with wider rights. Each preview replaces the one before. A folder or file that
// cannot be made private ends in CreateFailed, a refused URL in BrowserFailed.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string previewFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime.toStdString() + "/pagoro";
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .toStdString();
}

// The folder or file must be of that type, not a link, and the user's own: someone else's is
// refused, wider rights are narrowed.
void makePrivate(const std::string& name, mode_t type, mode_t mode, const std::string& file)
{
    // lstat describes the name itself, so a symbolic link fails the type test instead of being
    // judged by its target.
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != type ||
        status.st_uid != ::geteuid())
        throw CreateFailed(file);
    // The mask takes in the setuid, setgid and sticky bits too: a folder with 0755 or 01700 is set
    // to 0700.
    if ((status.st_mode & 07777) != mode && ::chmod(name.c_str(), mode) != 0)
        throw CreateFailed(file);
}

void makePrivateFolder(const std::string& folder, const std::string& file)
{
    if (folder.empty())
        throw CreateFailed(file);
    // Only a missing parent is repaired here. For other errors, such as a folder that already
    // exists, makePrivate decides. The section call drops the last level, so /a/b/pagoro creates
    // /a/b, and the last level is again made by mkdir with its private mode.
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno == ENOENT) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(folder));
        QDir().mkpath(path.section(u'/', 0, -2));
        ::mkdir(folder.c_str(), kFolderMode);
    }
    makePrivate(folder, S_IFDIR, kFolderMode, file);
}

// The writer keeps the mode of the file it replaces: a new file is private from the start.
void makePrivateFile(const std::string& file)
{
    // O_EXCL leaves an existing file untouched. The result needs no check of its own, because
    // makePrivate throws if there is no file afterwards.
    const int created =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (created >= 0)
        ::close(created);
    makePrivate(file, S_IFREG, kFileMode, file);
}

// Where the picture dialogs leave the process; a vanished folder resolves nothing.
std::string currentDirectory()
{
    std::string path(PATH_MAX, '\0');
    if (!::getcwd(path.data(), path.size()))
        return "/";
    path.resize(path.find('\0'));
    return path;
}

std::string baseFolder(const std::string& pagePath)
{
    const std::size_t slash = pagePath.rfind('/');
    if (slash == std::string::npos)
        return currentDirectory();
    return pagePath.substr(0, slash + 1);
}

} // namespace

std::string PreviewFilePath() { return previewFolder() + "/Vorschau.html"; }

void ShowInBrowser(std::string_view page, const std::string& pagePath, std::string_view charset)
{
    const std::string file = PreviewFilePath();
    makePrivateFolder(previewFolder(), file);
    makePrivateFile(file);
    WriteDocumentFile(file, PreviewPage(page, baseFolder(pagePath), charset));
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file)));
    if (!QDesktopServices::openUrl(url))
        throw BrowserFailed();
}

QAction* NewPreviewAction(QWidget* window)
{
    auto* action = new QAction(QStringLiteral("Im Browser ansehen"), window);
    action->setShortcut(Qt::Key_F5);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    // A shortcut works only once its action belongs to a widget; being the window's child is not
    // enough.
    window->addAction(action);
    return action;
}

} // namespace pagoro
