#include "platform/gpu/diagnostics.h"

#include "platform/gpu/gl_immediate_context.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace Vantor::Platform::Gpu {
namespace {

#ifdef NDEBUG
constexpr bool debugBuild = false;
#else
constexpr bool debugBuild = true;
#endif

// Enough to show what went wrong; a run that nobody drains must not grow without end.
constexpr size_t keptDebugMessages = 64;

thread_local std::string failureReason;
thread_local GlErrorProbe* activeProbe = nullptr;
// An error raised before a probe began, by calls that are not the probe's: kept for the thread's
// next error check rather than blamed on the probed calls.
thread_local GLenum errorBeforeProbe = GL_NO_ERROR;

void setAsideEarlierErrors() {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        if (errorBeforeProbe == GL_NO_ERROR)
            errorBeforeProbe = error;
}

std::atomic<bool> debugMessagesRequested{debugBuild};
std::mutex debugMessagesMutex;
std::vector<std::string> debugMessages;

std::string describe(GLenum source, GLenum type, GLuint id, const GLchar* text, GLsizei length) {
    std::ostringstream message;
    message << "OpenGL source 0x" << std::hex << source << " type 0x" << type << " id " << std::dec
            << id << ": ";
    message.write(text, length >= 0 ? length : static_cast<std::streamsize>(std::strlen(text)));
    return message.str();
}

void GLAPIENTRY onDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity,
                               GLsizei length, const GLchar* text, const void*) {
    if (severity != GL_DEBUG_SEVERITY_HIGH)
        return;
    std::string message = describe(source, type, id, text, length);
    if (activeProbe) {
        activeProbe->noteMessage(std::move(message));
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::lock_guard lock(debugMessagesMutex);
    if (debugMessages.size() < keptDebugMessages)
        debugMessages.push_back(std::move(message));
}

} // namespace

uint64_t glCallCount(ID3D11DeviceContext* context) {
    return context ? static_cast<ImmediateContext*>(context)->glCallCount() : 0;
}

uint32_t takeGlError(ID3D11DeviceContext* context) {
    return context ? static_cast<ImmediateContext*>(context)->takeGlError() : 0;
}

std::string takeFailureReason() {
    return std::exchange(failureReason, std::string());
}

void recordFailureReason(std::string reason) {
    failureReason = std::move(reason);
}

void requestGlDebugMessages(bool on) {
    debugMessagesRequested.store(on, std::memory_order_relaxed);
}

bool glDebugMessagesRequested() {
    return debugMessagesRequested.load(std::memory_order_relaxed);
}

std::vector<std::string> takeGlDebugMessages() {
    std::lock_guard lock(debugMessagesMutex);
    return std::exchange(debugMessages, {});
}

void installGlDebugCallback() {
    if (!glDebugMessagesRequested())
        return;
    // Enabled by hand: the contexts are not debug contexts (see the context attributes), and
    // Mesa reports its errors to a callback on any context once debug output is on.
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous, so the message arrives on the thread of the call that caused it.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(onDebugMessage, nullptr);
}

GlErrorProbe::GlErrorProbe() : outer(std::exchange(activeProbe, this)) {
    setAsideEarlierErrors();
}

GlErrorProbe::~GlErrorProbe() {
    activeProbe = outer;
}

GLenum GlErrorProbe::error() {
    const GLenum first = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
}

GLenum takeErrorSetAsideByProbes() {
    return std::exchange(errorBeforeProbe, GL_NO_ERROR);
}

void GlErrorProbe::noteMessage(std::string message) {
    if (driverMessage.empty())
        driverMessage = std::move(message);
}

} // namespace Vantor::Platform::Gpu
