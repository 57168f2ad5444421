/*
 * Runs a command in a try block: an abort ends it quietly, any other caught error shows its
 * message, and both return false.
 */
#include "UCommand.h"

#include "UDialogs.h"
#include "UExceptions.h"

bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const EAbort&) {
    } catch (const ERuntimeError& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
