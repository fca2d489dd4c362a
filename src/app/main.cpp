// Program entry: tolvarsecrets [key file [master password | -]]
#include "ts_images.h"
#include "ts_main.h"
#include "ts_main_app.h"

#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_settings.h"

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

} // namespace

int main(int argc, char* argv[]) {
    // Before anything else: the master password leaves the process list.
    TArgumentCopy arguments(argc, argv);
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
        WipeText(commandLine.Password);
        result = app.exec();
    }
    return result;
}
