// Errors raised by a command the user started go to the program's one error handler.
//
// A slot catches them itself instead of letting them reach the event loop: Qt's widget code is
// built without exception support, so an error unwinding through a click skips the cleanup of
// Qt's own frames (a QPointer guard in the button's click leaks, its pressed state can stick).
#pragma once

#include <exception>
#include <functional>

using TExceptionHandler = std::function<void(const std::exception&)>;

// The handler that shows an error; until one is set, errors are written to stderr. Returns the
// handler it replaces.
TExceptionHandler SetExceptionHandler(TExceptionHandler handler);

// Hands error to the handler.
void HandleException(const std::exception& error);

// Runs command; an error it raises goes to the handler. True when the command ran to its end.
bool RunGuarded(const std::function<void()>& command);

// A slot for connect(): runs (object->*member)() guarded.
template <class Object> auto Guarded(Object* object, void (Object::*member)()) {
    return [object, member] { RunGuarded([object, member] { (object->*member)(); }); };
}
