// One running program per user session. The first start owns the session-bus name (the
// desktop-entry id) and answers the interface org.tolvar.tolvarsecrets.Instance; a later start
// hands its key file to it, or runs one of the verbs there, and ends. Without a session bus
// every start runs on its own, as a program without this would.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TwMain;
class TInstanceService;

inline constexpr char kInstancePath[] = "/org/tolvar/tolvarsecrets";
inline constexpr char kInstanceInterface[] = "org.tolvar.tolvarsecrets.Instance";
// The error a call answers with when the program could not do what was asked; its message
// says why in the user's language.
inline constexpr char kInstanceNotDone[] = "org.tolvar.tolvarsecrets.Error.NotDone";

// Exit codes of a start that hands over or runs a verb.
enum TVerbExit : int {
    veDone = 0,
    // No running program to ask (none runs, or there is no session bus).
    veNotRunning = 1,
    // The running program was asked but did not do it (no file open, no key selected, a
    // refused caller, no answer); the message says which.
    veNotDone = 3,
};

class TAppInstance : public QObject {
    Q_OBJECT
public:
    TAppInstance();
    ~TAppInstance() override;

    // The method of the interface that a verb argument (--copy-login, --copy-password,
    // --paste-login, --paste-password, --search) stands for; empty for any other argument.
    static QString VerbMethod(const char* argument);
    // Runs verb (one of the options above) in the running program, with an application object
    // of its own and without a display; the exit code after the user was told on standard
    // error.
    static int RunVerb(int argc, char** argv, const char* verb);
    // Without a session bus, Qt's accessibility bridge asks for one all the same when the first
    // list view is built, and the D-Bus library then starts a bus of its own for the display
    // (dbus-launch): the window waits for it, and it outlives the program. Called once the
    // application object exists and before any window, this lets Qt learn at once that there is
    // no bus; programs started from here later still find the environment as it was.
    static void KeepOffMissingBus();

    // The first start takes the name and returns nothing. A later one hands the key file
    // argv[1] (or, without one, the wish to see the window) to the running program and returns
    // the exit code; argv holds no toolkit option. Without a session bus: nothing, and the
    // start runs on its own.
    std::optional<int> HandOver(int argc, char** argv);
    // From now on the window answers; what was asked before it existed is done now.
    void Serve(TwMain& window);

    // True once the window answers.
    bool Serving() const { return !FWindow.isNull(); }
    // Runs command with the window once there is one, from the event loop.
    void Run(std::function<void(TwMain&)> command);

private:
    std::unique_ptr<TInstanceService> FService;
    // Null again once the window is gone, at the end of the program.
    QPointer<TwMain> FWindow;
    std::vector<std::function<void(TwMain&)>> FWaiting;
};
