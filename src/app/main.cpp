// Program entry: tolvarsecrets [key file [master password | -]]
#include "ts_images.h"
#include "ts_main.h"
#include "ts_main_app.h"

#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_settings.h"
#include "tl_utils.h"

#include "ts_desktop_ids.h"
#include "ts_process_guard.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A text of the main window's table in the language the user chose, before the window exists.
QString MainText(const QString& key) {
    const TtvStringTable table = LoadStringTable(QStringLiteral("TwMain"));
    const TtvIniFile settings(true);
    const int language =
        TtvTranslatorList::LanguageIndexOf(ReadSetting(settings, Setting::Language));
    const int i = table.IndexOfKey(key);
    return i < 0 ? QStringLiteral("[%1]").arg(key)
                 : table.Strings.at(i).Texts[static_cast<size_t>(language)];
}

constexpr const char* kHelp = R"(Usage: tolvarsecrets [KEY FILE [MASTER PASSWORD | -]]
       tolvarsecrets --help | --version

A password, PIN and TAN-list manager. Opens KEY FILE at start (".tvl" is added
to a name without an extension). With MASTER PASSWORD the file opens without
asking; "-" reads the master password as one line from standard input.

A password on the command line is not private: every user of the machine can
read a program's arguments while it starts. Prefer "-".

Options (only as the first argument):
  -h, --help     this text
  --version      the version of tolvarsecrets

Header key: TOLVAR_HEADER_KEY, else HeaderKey in [Security] of the settings
file tolvarsecrets.ini beside the program (in $XDG_CONFIG_HOME/tolvar when that
folder is not writable), else the built-in default.

Exit codes: 0 when the window was closed, 2 when the header key is refused.
See man tolvarsecrets.
)";

// Answers --help and --version on the terminal, before anything needs a display. Only the
// first argument counts: the second one is a master password, whatever it looks like.
bool AnswerTerminalOption(int argc, char* argv[]) {
    if (argc < 2)
        return false;
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("tolvarsecrets %s\n", TS_VERSION_TEXT);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything else: the master password leaves the process list.
    TArgumentCopy arguments(argc, argv);
    ts::GuardProcess();
    if (AnswerTerminalOption(arguments.Argc(), arguments.Argv()))
        return 0;
    // Lets a Wayland compositor find the menu entry, and with it the icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ts::kDesktopFileId));
    TSecretsApplication app(arguments.Argc(), arguments.Argv());
    TCommandLine commandLine =
        TakeCommandLine(arguments.Argc(), arguments.Argv(), ReadPasswordLine);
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
        auto window = std::make_unique<TwMain>();
        window->show();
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
