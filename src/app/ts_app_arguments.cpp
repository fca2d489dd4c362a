#include "ts_app_arguments.h"

#include <cstring>
#include <string_view>

namespace {

// The options that Qt's application object takes away on one platform or another (Qt 6), each
// also with two dashes. A start that needs no window still accepts them, so that the same
// command line works for every start.
constexpr std::string_view OptionsWithValue[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowtitle",
    "title",
    "qwindowicon",
    "icon",
    "session",
    "display",
    "name",
    "visual",
    "style",
    "stylesheet",
};
constexpr std::string_view OptionsAlone[] = {"reverse", "testability", "widgetcount",
                                             "nograb",  "dograb",      "qdevel"};
constexpr std::string_view OptionsWithEquals[] = {"style=", "stylesheet=", "qmljsdebugger="};

// How many arguments the toolkit's option at argument takes (with its value); 0 when it is
// none of the toolkit's.
int ToolkitOptionLength(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-')
        return 0;
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    for (std::string_view option : OptionsWithValue)
        if (argument == option)
            return 2;
    for (std::string_view option : OptionsAlone)
        if (argument == option)
            return 1;
    for (std::string_view option : OptionsWithEquals)
        if (argument.starts_with(option))
            return 1;
    return 0;
}

} // namespace

TStartArguments ReadStartArguments(int argc, char** argv, bool (*isVerb)(const char*)) {
    using TKind = TStartArguments::TKind;
    TStartArguments start;
    for (int i = 1; i < argc; ++i) {
        if (const int length = ToolkitOptionLength(argv[i])) {
            i += length - 1;
            continue;
        }
        const std::string_view argument = argv[i];
        // Everything after the key file is the master password or beyond, whatever it looks
        // like.
        if (!start.Positional.empty() || start.Kind != TKind::Window) {
            if (start.Kind == TKind::Verb && !start.Wrong) {
                start.Kind = TKind::Wrong;
                start.Wrong = argv[i];
            }
            if (start.Kind == TKind::Window)
                start.Positional.push_back(argv[i]);
            continue;
        }
        if (argument == "-h" || argument == "--help")
            start.Kind = TKind::Help;
        else if (argument == "--version")
            start.Kind = TKind::Version;
        else if (isVerb(argv[i])) {
            start.Kind = TKind::Verb;
            start.Verb = argv[i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            start.Kind = TKind::Wrong;
            start.Wrong = argv[i];
        } else
            start.Positional.push_back(argv[i]);
    }
    return start;
}
