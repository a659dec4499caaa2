// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrowserPreview.h"

// GLib's headers name struct members "signals", which Qt defines as a keyword: they come first.
#include <gio/gio.h>

#include "AppError.h"
#include "Preview.h"
#include "SafeReplace.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagoro {

namespace {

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
// refused, wider rights are narrowed. A file with a second name is refused too: writing it, or
// narrowing its rights, would change a file that lives elsewhere.
void makePrivate(const std::string& name, mode_t type, mode_t mode, const std::string& file)
{
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != type ||
        status.st_uid != ::geteuid() || (type == S_IFREG && status.st_nlink != 1))
        throw CreateFailed(file);
    if ((status.st_mode & 07777) != mode && ::chmod(name.c_str(), mode) != 0)
        throw CreateFailed(file);
}

void makePrivateFolder(const std::string& folder, const std::string& file)
{
    if (folder.empty())
        throw CreateFailed(file);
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

// GIO, the desktop's database of programs, is loaded when F5 first looks for a browser. Linked
// in, it and the five libraries it needs would be loaded and set up at every start of the
// program, for a command that many sessions never use. GLib itself comes with Qt.
struct Gio {
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_app_info_equal) equal = nullptr;
    decltype(&g_app_info_create_from_commandline) fromCommandLine = nullptr;
    decltype(&g_app_info_get_default_for_uri_scheme) defaultForScheme = nullptr;
    decltype(&g_app_info_get_default_for_type) defaultForType = nullptr;
    decltype(&g_app_info_launch_uris) launch = nullptr;
};

template <class Function> bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Without GIO no browser can be named: F5 then fails as when none starts.
const Gio& LoadedGio()
{
    static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
        void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        Gio gio;
        if (!library || !find(library, "g_object_unref", gio.objectUnref) ||
            !find(library, "g_app_info_equal", gio.equal) ||
            !find(library, "g_app_info_create_from_commandline", gio.fromCommandLine) ||
            !find(library, "g_app_info_get_default_for_uri_scheme", gio.defaultForScheme) ||
            !find(library, "g_app_info_get_default_for_type", gio.defaultForType) ||
            !find(library, "g_app_info_launch_uris", gio.launch))
            return std::nullopt;
        return gio;
    }();
    if (!loaded)
        throw BrowserFailed();
    return *loaded;
}

struct GObjectUnref {
    void operator()(gpointer object) const { LoadedGio().objectUnref(object); }
};
using AppInfo = std::unique_ptr<GAppInfo, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using OwnedText = std::unique_ptr<gchar, GFree>;

void addOnce(std::vector<AppInfo>& programs, AppInfo program)
{
    if (!program)
        return;
    for (const AppInfo& known : programs)
        if (LoadedGio().equal(known.get(), program.get()))
            return;
    programs.push_back(std::move(program));
}

AppInfo programInPath(const char* name)
{
    const OwnedText path(g_find_program_in_path(name));
    if (!path)
        return nullptr;
    const OwnedText quoted(g_shell_quote(path.get()));
    return AppInfo(
        LoadedGio().fromCommandLine(quoted.get(), name, G_APP_INFO_CREATE_SUPPORTS_URIS, nullptr));
}

// What F5 may start, best first: the web browser the desktop names for web addresses, then
// Debian's choice of browser. The program for HTML files, often an editor, only where there is
// no browser at all.
std::vector<AppInfo> browsers()
{
    const Gio& gio = LoadedGio();
    std::vector<AppInfo> programs;
    addOnce(programs, AppInfo(gio.defaultForScheme("https")));
    addOnce(programs, AppInfo(gio.defaultForScheme("http")));
    addOnce(programs, programInPath("x-www-browser"));
    addOnce(programs, programInPath("sensible-browser"));
    if (programs.empty())
        addOnce(programs, AppInfo(gio.defaultForType("text/html", FALSE)));
    return programs;
}

bool launch(GAppInfo* program, gchar* uri)
{
    GList uris{uri, nullptr, nullptr};
    GError* error = nullptr;
    const bool started = LoadedGio().launch(program, &uris, nullptr, &error);
    g_clear_error(&error);
    return started;
}

// F5. A preview of a large page takes a while, and the presses of F5 that come meanwhile wait in
// the window system's queue: they are the same press. They are taken in and let go once the
// preview is on its way, so that the browser starts once.
class PreviewAction : public QAction {
public:
    using QAction::QAction;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return QAction::event(event);
        if (preparing_)
            return true;
        preparing_ = true;
        QAction::event(event);
        QCoreApplication::processEvents();
        preparing_ = false;
        return true;
    }

private:
    bool preparing_ = false;
};

} // namespace

std::string PreviewFilePath() { return previewFolder() + "/Vorschau.html"; }

void ShowInBrowser(std::string_view page, const std::string& pagePath, std::string_view charset)
{
    const std::string file = PreviewFilePath();
    makePrivateFolder(previewFolder(), file);
    makePrivateFile(file);
    ReplaceFileContents(file, PreviewPage(page, baseFolder(pagePath), charset));
    // The copy is written and gone; the allocator would keep its pages for the program.
    ::malloc_trim(0);
    const OwnedText uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    for (const AppInfo& program : browsers())
        if (uri && launch(program.get(), uri.get()))
            return;
    throw BrowserFailed();
}

QAction* NewPreviewAction(QWidget* window)
{
    auto* action = new PreviewAction(QStringLiteral("Im Browser ansehen"), window);
    action->setShortcut(Qt::Key_F5);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setShortcutVisibleInContextMenu(true);
    window->addAction(action);
    return action;
}

} // namespace pagoro
