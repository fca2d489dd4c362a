#include "ts_main_app.h"

#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_settings.h"
#include "tl_utils.h"
#include "ts_secret_input.h"
#include "ts_util.h"

#include <QIcon>

#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

TSecretsApplication::TSecretsApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Every window of the program, dialogs too, shows the program's own picture.
    setWindowIcon(QIcon(QStringLiteral(":/icons/tolvarsecrets.svg")));
}

bool TSecretsApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        OnException(error);
    }
    return false;
}

QString TSecretsApplication::ExceptionKind(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("EOutOfMemory");
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const qsizetype template_ = name.indexOf(u'<');
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), template_);
    if (scope >= 0)
        name = name.mid(scope + 2);
    return name;
}

QString TSecretsApplication::ExceptionText(const std::exception& error) {
    QString message;
    if (auto* refusal = dynamic_cast<const ECp1252Error*>(&error))
        message = Cp1252RefusalText(refusal->Character());
    else
        message = QString::fromLocal8Bit(error.what());
    return ExceptionKind(error) + QStringLiteral("\n\n") + message;
}

void TSecretsApplication::OnException(const std::exception& error) {
    static bool reporting = false;
    const QString text = ExceptionText(error);
    if (reporting || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // An error while an error is shown: no second dialog over the first.
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    static const TtvStringTable table = LoadStringTable(QStringLiteral("TwMain"));
    QString headline = QStringLiteral("[MsgException]");
    if (const int i = table.IndexOfKey(QStringLiteral("MsgException")); i >= 0)
        headline = table.Strings.at(i).Texts[static_cast<size_t>(TranslatorList.CurrentLanguage())];
    reporting = true;
    try {
        ShowMsgHeadline(headline, text, mkError, {mbOK});
    } catch (const std::exception& inner) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(text), inner.what());
    }
    reporting = false;
}

TArgumentCopy::TArgumentCopy(int argc, char** argv) : FCopies(argv, argv + argc), FArgc(argc) {
    for (int i = 2; i < argc; ++i)
        ts::SecureWipe(argv[i], std::strlen(argv[i]));
    for (std::string& copy : FCopies)
        FPointers.push_back(copy.data());
    FPointers.push_back(nullptr);
}

TCommandLine TakeCommandLine(int argc, char** argv, const std::function<std::string()>& readLine) {
    TCommandLine line;
    if (argc >= 2)
        line.FileName = QString::fromLocal8Bit(argv[1]);
    if (argc >= 3) {
        std::string given = argv[2];
        ts::SecureWipe(argv[2], std::strlen(argv[2]));
        std::string password = given == "-" ? readLine() : given;
        line.Password =
            QString::fromLocal8Bit(password.data(), static_cast<qsizetype>(password.size()));
        line.HasPassword = true;
        ts::SecureWipe(given);
        ts::SecureWipe(password);
    }
    return line;
}

std::string ReadPasswordLine() {
    std::string line;
    if (ts::ReadSecretLineWithoutEcho(STDIN_FILENO, STDERR_FILENO, "Master password: ", line) !=
        ts::TSecretLineResult::Read)
        ts::SecureWipe(line);
    return line;
}

QString MainText(const QString& key) {
    const TtvStringTable table = LoadStringTable(QStringLiteral("TwMain"));
    const TtvIniFile settings(true);
    const int language =
        TtvTranslatorList::LanguageIndexOf(ReadSetting(settings, Setting::Language));
    const int i = table.IndexOfKey(key);
    return i < 0 ? QStringLiteral("[%1]").arg(key)
                 : table.Strings.at(i).Texts[static_cast<size_t>(language)];
}
