#include "ts_main_app.h"

#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <cxxabi.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <typeinfo>

TSecretsApplication::TSecretsApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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

bool RunGuarded(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        TSecretsApplication::OnException(error);
    }
    return false;
}

bool ApplyHeaderKey(QString* source) {
    QString key = qEnvironmentVariable("TOLVAR_HEADER_KEY");
    QString from = QStringLiteral("TOLVAR_HEADER_KEY");
    if (key.isEmpty()) {
        TIniFile settings(ProgramSettingsFileName());
        key = settings.ReadString(QStringLiteral("Security"), QStringLiteral("HeaderKey"), {});
        from = settings.FileName();
    }
    if (key.isEmpty()) {
        ts::SetHeaderKey(ts::kDefaultHeaderKey);
        return true;
    }
    std::string bytes;
    const bool usable = EncodeCp1252(key, bytes) && bytes.size() == ts::kHeaderKeyLength;
    if (usable)
        ts::SetHeaderKey(bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
    if (!usable && source)
        *source = from;
    return usable;
}

TArgumentCopy::TArgumentCopy(int argc, char** argv) : FCopies(argv, argv + argc), FArgc(argc) {
    for (int i = 2; i < argc; ++i)
        std::memset(argv[i], 0, std::strlen(argv[i]));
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
        std::memset(argv[2], 0, std::strlen(argv[2]));
        std::string password = given == "-" ? readLine() : given;
        line.Password =
            QString::fromLocal8Bit(password.data(), static_cast<qsizetype>(password.size()));
        line.HasPassword = true;
        WipeText(given);
        WipeText(password);
    }
    return line;
}

std::string ReadPasswordLine() {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    const bool quiet = terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios noEcho = saved;
        noEcho.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &noEcho);
        std::cerr << "Master password: " << std::flush;
    }
    std::string line;
    std::getline(std::cin, line);
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << '\n';
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void WipeText(QString& text) {
    for (QChar& c : text)
        c = QChar(0);
    text.clear();
}

void WipeText(std::string& bytes) {
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}
