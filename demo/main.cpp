/*
 * Turns the command line into one run of the application and an exit code: 0 for help or a
 * finished run, 1 when initialization fails, 2 for bad arguments.
 */
#include "demo/command_line.h"
#include "demo/vantor_demo_application.h"

#include <iostream>

int main(int argc, char** argv) {
    DemoRunOptions options;
    std::string message;
    switch (parseCommandLine({argv + 1, argv + argc}, options, message)) {
    case CommandLineResult::Help:
        std::cout << commandLineHelp;
        return 0;
    case CommandLineResult::Error:
        std::cerr << "vantor_demo: " << message << "\nTry 'vantor_demo --help'.\n";
        return 2;
    case CommandLineResult::Run:
        break;
    }

    int exitCode = 1;
    {
        // The inner block destroys the application before the global pointer is cleared and SDL
        // shuts down.
        VantorDemoApplication application(std::move(options));
        Vantor::setApplication(&application);
        if (application.initialize(nullptr)) {
            application.run();
            exitCode = 0;
        }
        application.restoreCursor();
    }
    Vantor::setApplication(nullptr);
    SDL_Quit();
    return exitCode;
}
