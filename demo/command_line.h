#pragma once

#include "demo/vantor_demo_application.h"

#include <string>
#include <vector>

enum class CommandLineResult { Run, Help, Error };

// Reads the demo's options; on Error `message` says what is wrong.
CommandLineResult parseCommandLine(const std::vector<std::string>& arguments,
                                   DemoRunOptions& options, std::string& message);

extern const char* const commandLineHelp;
