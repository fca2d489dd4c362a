// What a start of the program is asked to do, read from its arguments before any application
// object exists: the toolkit's own options (-style, -platform ...) may stand anywhere and are
// left to the toolkit; the first other argument decides.
#pragma once

#include <vector>

struct TStartArguments {
    enum class TKind {
        // The window, with the key file and master password of Positional, if any.
        Window,
        Help,
        Version,
        // A verb for the running program (Verb is its option).
        Verb,
        // An option the program does not know, or a verb with more after it (Wrong is it).
        Wrong,
    };
    TKind Kind = TKind::Window;
    const char* Verb = nullptr;
    const char* Wrong = nullptr;
    // The arguments that are not the toolkit's, in order: key file, master password.
    std::vector<char*> Positional;
};

// IsVerb tells whether an option is one of the verbs.
TStartArguments ReadStartArguments(int argc, char** argv, bool (*isVerb)(const char*));
