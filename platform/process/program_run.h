#pragma once
// Runs another program (found on PATH, as a shell would find it) with the
// environment of this one, and waits for its end: its exit status, or 128
// plus the signal that ended it. Nothing is left running: the call returns
// only once the program is gone. Standard input, output and error are this
// program's. A program that cannot be started is status 127, as a shell
// reports it. Steps of the fault seam: "spawn", "wait".

#include <string>
#include <vector>

#include "platform/system/system_calls.h"

namespace wp {

int runProgram(const SystemCalls& sys, const std::vector<std::string>& argv);

}  // namespace wp
