#include "app/base_application.h"

namespace Vantor {

BaseApplication* gApplication = nullptr;

BaseApplication::BaseApplication() {
    clearInput(input);
}

// Members go in reverse order: the event manager deletes its queued events, then the log
// writes its closing separator.
BaseApplication::~BaseApplication() = default;

void logError(std::string_view message) {
    if (gApplication)
        gApplication->log.logError(message);
}

} // namespace Vantor
