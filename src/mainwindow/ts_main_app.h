// The application object and the one place where unexpected errors are shown.
#pragma once

#include "tl_guard.h"
#include "tl_headerkey.h"

#include <QApplication>

#include <exception>
#include <functional>
#include <string>
#include <vector>

// Every std::exception that reaches the event dispatch is shown with the headline
// "MsgException" of the main window's table; the program then carries on.
class TSecretsApplication : public QApplication {
    Q_OBJECT
public:
    TSecretsApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error report for error (headline MsgException, the kind of error, two line
    // feeds, the message). Used by notify and by commands that catch errors themselves.
    static void OnException(const std::exception& error);
    // The kind shown on the first line: the class name of the error without namespaces.
    static QString ExceptionKind(const std::exception& error);
    // The whole text of the report.
    static QString ExceptionText(const std::exception& error);
};

// The program's arguments copied for the toolkit. A master password on the command line can be
// read by every user of the machine from the process list while it is there, so the originals
// from the second argument on are wiped as soon as the copy exists.
class TArgumentCopy {
public:
    TArgumentCopy(int argc, char** argv);
    TArgumentCopy(const TArgumentCopy&) = delete;
    TArgumentCopy& operator=(const TArgumentCopy&) = delete;

    // For the toolkit, which may remove its own options.
    int& Argc() { return FArgc; }
    char** Argv() { return FPointers.data(); }

private:
    std::vector<std::string> FCopies;
    std::vector<char*> FPointers;
    int FArgc;
};

// What the command line asks for: a key file and, maybe, its master password.
struct TCommandLine {
    QString FileName;
    QString Password;
    bool HasPassword = false;
};

// Reads the arguments left after the toolkit's options: the key file, then the master
// password; "-" as password reads it with readLine (one line of standard input). The password
// argument is wiped in place.
TCommandLine TakeCommandLine(int argc, char** argv, const std::function<std::string()>& readLine);

// One line of standard input, without echo when it is a terminal; empty when none could be
// read.
std::string ReadPasswordLine();

// A text of the main window's table in the language the user chose, for what is said before
// the window exists (or in a start that makes none).
QString MainText(const QString& key);
