// tests/support/run_program.h: runs a program of the build and captures what it says.
#pragma once
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

// Runs program with args (no shell), stdout and stderr captured.
ProgramResult RunProgram(const std::string &program, const std::vector<std::string> &args);
