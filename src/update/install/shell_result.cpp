/*
 * Maps the result of a failed ShellExecuteW call to a text for the user, by a plain switch without
 * state. Codes with the same meaning for an installer share one text.
 */
#include "update/install/shell_result.h"

namespace brambledock::update {

std::string shell_execute_failure_text(std::int64_t result) {
    switch (result) {
    case 0:
        return "the system is out of memory or resources";
    // The operating system's own messages for these error codes.
    case 2:
        return "The system cannot find the file specified. (os error 2)";
    case 3:
        return "The system cannot find the path specified. (os error 3)";
    case 5:
        return "Access is denied. (os error 5)";
    case 8:
        return "Not enough memory resources are available to process this command. (os error 8)";
    case 11:
        return "An attempt was made to load a program with an incorrect format. (os error 11)";
    case 26:
        return "a sharing violation occurred";
    case 27:
    case 31:
        return "no application is associated with the installer";
    case 28:
    case 29:
    case 30:
        return "the DDE transaction failed";
    case 32:
        return "the specified DLL was not found";
    // Catches the codes without a text of their own, such as 4 or -1. A success value above 32
    // would land here as well, so callers must test for success first.
    default:
        return "ShellExecuteW failed with code " + std::to_string(result);
    }
}

} // namespace brambledock::update
