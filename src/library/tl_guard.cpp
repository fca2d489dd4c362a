#include "tl_guard.h"

#include <cstdio>
#include <utility>

namespace {

TExceptionHandler& Handler() {
    static TExceptionHandler handler;
    return handler;
}

} // namespace

TExceptionHandler SetExceptionHandler(TExceptionHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void HandleException(const std::exception& error) {
    if (Handler())
        Handler()(error);
    else
        std::fprintf(stderr, "%s\n", error.what());
}

bool RunGuarded(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        HandleException(error);
    }
    return false;
}
