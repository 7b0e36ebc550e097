// brambledock-store: the reference store server and its administration commands.
#include "server/cli/cli.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return brambledock::store::run_command_line(arguments, std::cin, std::cout, std::cerr);
}
