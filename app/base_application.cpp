#include "app/base_application.h"

namespace Vantor {

BaseApplication* gApplication = nullptr;

BaseApplication::BaseApplication() {
    clearInput(input);
}

// Members go in reverse order: the event manager deletes its queued events, then the log
// writes its closing separator.
BaseApplication::~BaseApplication() = default;

void setApplication(BaseApplication* application) {
    gApplication = application;
    setErrorLog(application ? &application->log : nullptr);
}

} // namespace Vantor
