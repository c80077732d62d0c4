/*
 * Starts the program with fork and execv, its stdout and stderr pointed at two temporary files,
 * waits for it to end, then reads both files back and deletes them. Because files take the output
 * and not pipes, a child that prints a lot cannot block while the parent sits in waitpid.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramResult RunProgram(const std::string &program, const std::vector<std::string> &args) {
    char outName[] = "/tmp/nebulite-out-XXXXXX";
    char errName[] = "/tmp/nebulite-err-XXXXXX";
    int outFd = mkstemp(outName), errFd = mkstemp(errName);
    ProgramResult result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent; the caller sees status 127.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(outFd);
    close(errFd);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = Slurp(outName);
    result.err = Slurp(errName);
    unlink(outName);
    unlink(errName);
    return result;
}
