// Program entry: tolvarsecrets [key file [master password | -]]
#include "ts_app_arguments.h"
#include "ts_app_instance.h"
#include "ts_images.h"
#include "ts_main.h"
#include "ts_main_app.h"

#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_settings.h"
#include "tl_utils.h"

#include "ts_desktop_ids.h"
#include "ts_fonts.h"
#include "ts_process_guard.h"

#include <QScopeGuard>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kHelp = R"(Usage: tolvarsecrets [KEY FILE [MASTER PASSWORD | -]]
       tolvarsecrets --copy-login | --copy-password
       tolvarsecrets --paste-login | --paste-password | --search
       tolvarsecrets --help | --version

A password, PIN and TAN-list manager. Opens KEY FILE at start (".tvl" is added
to a name without an extension). With MASTER PASSWORD the file opens without
asking; "-" reads the master password as one line from standard input.

A password on the command line is not private: every user of the machine can
read a program's arguments while it starts. Prefer "-".

One program per session: when tolvarsecrets runs already, a second start hands
KEY FILE over and ends (exit code 0); the running program opens it with its
usual questions, or only comes to the front when that file is open there
already. Without KEY FILE the running window comes to the front. A MASTER
PASSWORD (or "-") is never passed on: the running program asks for it.

Verbs for the running program (only as the first argument), meant for the
desktop's own keyboard shortcuts; they act on the key selected there:
  --copy-login      copy the login to the clipboard
  --copy-password   copy the password to the clipboard
  --paste-login     copy the login and paste it into the window in front
  --paste-password  copy the password and paste it into the window in front
  --search          a small search window over all keys, always on top:
                    type the beginning of a description, arrows move,
                    Enter copies the password, Shift+Enter the login,
                    Esc closes
The clipboard is wiped as after a copy in the window.

Options (only as the first argument):
  -h, --help     this text
  --version      the version of tolvarsecrets
The toolkit's own options (-style, -platform ...) may stand before or after
any of these.

Header key: TOLVAR_HEADER_KEY, else HeaderKey in [Security] of the settings
file tolvarsecrets.ini beside the program (in $XDG_CONFIG_HOME/tolvar when that
folder is not writable), else the built-in default.

Exit codes: 0 when the window was closed, a second start handed over or a verb
was done; 1 when a verb finds no running tolvarsecrets (or no session bus);
2 when an option is unknown (this text follows) or the header key is refused;
3 when the running program did not do what
was asked (no file open, no key selected, nothing pasted): the reason is
written to standard error.
See man tolvarsecrets.
)";

} // namespace

int main(int argc, char* argv[]) {
    // Before anything else: the master password leaves the process list.
    TArgumentCopy arguments(argc, argv);
    ts::GuardProcess();
    // Help, version, a verb and a mistyped option need no window and no display.
    const TStartArguments start =
        ReadStartArguments(arguments.Argc(), arguments.Argv(), [](const char* argument) {
            return !TAppInstance::VerbMethod(argument).isEmpty();
        });
    switch (start.Kind) {
    case TStartArguments::TKind::Help:
        std::fputs(kHelp, stdout);
        return 0;
    case TStartArguments::TKind::Version:
        std::printf("tolvarsecrets %s\n", TS_VERSION_TEXT);
        return 0;
    case TStartArguments::TKind::Wrong:
        // Taken as a key file, a mistyped verb would show the window with "file not found".
        std::fprintf(stderr, "tolvarsecrets: unknown option or argument: %s\n\n", start.Wrong);
        std::fputs(kHelp, stderr);
        return 2;
    case TStartArguments::TKind::Verb:
        return TAppInstance::RunVerb(arguments.Argc(), arguments.Argv(), start.Verb);
    case TStartArguments::TKind::Window:
        break;
    }
    // The key file and the master password, as read before the toolkit takes its options
    // away (on some platforms it keeps options that others take).
    std::vector<char*> line = {arguments.Argv()[0]};
    line.insert(line.end(), start.Positional.begin(), start.Positional.end());
    const int lineCount = static_cast<int>(line.size());
    line.push_back(nullptr);
    std::jthread fonts = ts::ReadFontConfigurationAhead();
    // Lets a Wayland compositor find the menu entry, and with it the icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ts::kDesktopFileId));
    TSecretsApplication app(arguments.Argc(), arguments.Argv());
    // Qt lets go of the font configuration with the application object: on every way out, the
    // reading ends before that.
    const auto fontsRead = qScopeGuard([&fonts] {
        if (fonts.joinable())
            fonts.join();
    });
    TAppInstance::KeepOffMissingBus();
    // A second start hands its key file to the program that runs already, before it reads a
    // master password or makes a window.
    TAppInstance instance;
    if (const std::optional<int> handedOver = instance.HandOver(lineCount, line.data()))
        return *handedOver;
    TCommandLine commandLine = TakeCommandLine(lineCount, line.data(), ReadPasswordLine);
    EnsureIconTheme();

    QString source;
    if (!ApplyHeaderKey(&source)) {
        ShowMsgHeadline(MainText(QStringLiteral("MsgHeaderKey1")),
                        FormatString(MainText(QStringLiteral("MsgHeaderKey2")), {source}), mkError,
                        {mbOK});
        return 2;
    }

    int result = 0;
    {
        // The window's first text needs the fonts: it waits for the rest of their reading
        // rather than begin it a second time.
        if (fonts.joinable())
            fonts.join();
        auto window = std::make_unique<TwMain>();
        window->show();
        instance.Serve(*window);
        if (!commandLine.FileName.isEmpty())
            RunGuarded([&] {
                window->OpenCommandLine(commandLine.FileName,
                                        commandLine.HasPassword ? &commandLine.Password : nullptr);
            });
        SecureWipe(commandLine.Password);
        result = app.exec();
    }
    return result;
}
