/*
 * Passes the command line to runReplay and returns its status as the program's.
 */
#include <iostream>
#include <string>
#include <vector>

#include "replay/replay_cli.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return clickvane::replay::runReplay(args, std::cout, std::cerr);
}
