/*
 * Measures how long the named passes of a frame take, in one of two ways. Synchronous mode waits
 * for the GPU at both ends of a pass and reads the clocks, so the times are ready when the frame
 * ends. Otherwise a pass is bracketed by GPU timestamp queries, kept in a ring of frames and read
 * back later without waiting. Both ways end in publish, which updates the latest times and the
 * averages and calls the listener. Passes count only between beginFrame and endFrame.
 */
#include "graphics/pass_profiler.h"

#include "graphics/device_context.h"
#include "platform/gpu/gpu_wait.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace Vantor {
namespace {

// A steady clock, so changes to the system time don't disturb the differences; the value alone has
// no meaning as a date.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// User plus system time over all threads of the process, so it can outrun the wall clock: two
// threads busy for 10 ms add 20 ms.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + double(time.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A pass that runs twice in a frame is summed under one entry: 1.5 ms and 2 ms give 3.5 ms. New
// names go to the end, keeping the order of first use.
void FramePassTimes::add(std::string_view name, double milliseconds, double cpuMilliseconds) {
    const auto found =
        std::ranges::find_if(entries, [&](const PassTime& pass) { return pass.name == name; });
    if (found == entries.end()) {
        entries.push_back({std::string(name), milliseconds, cpuMilliseconds});
        return;
    }
    found->milliseconds += milliseconds;
    found->cpuMilliseconds += cpuMilliseconds;
}

const PassTime* FramePassTimes::find(std::string_view name) const {
    const auto found =
        std::ranges::find_if(entries, [&](const PassTime& pass) { return pass.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

void PassTimeAverages::addFrame(double timeSeconds, const FramePassTimes& frame) {
    frames.push_back({timeSeconds, frame});
    // Only the front is checked, so frames must come in time order. With a window of 1 s, a frame
    // at 4.0 goes when one at 5.0 arrives.
    while (!frames.empty() && frames.front().time <= timeSeconds - window)
        frames.pop_front();
}

std::vector<PassTime> PassTimeAverages::averages() const {
    FramePassTimes sums;
    for (const Frame& frame : frames)
        for (const PassTime& pass : frame.passes.passes())
            sums.add(pass.name, pass.milliseconds, pass.cpuMilliseconds);
    std::vector<PassTime> result = sums.passes();
    // Divides by all frames in the window, not just those with the pass: 4 ms in one of two frames
    // averages 2 ms. With no frames the result is empty and nothing is divided.
    const double count = double(frames.size());
    for (PassTime& pass : result) {
        pass.milliseconds /= count;
        pass.cpuMilliseconds /= count;
    }
    return result;
}

PassProfiler::PassProfiler(ID3D11Device* graphicsDevice, ID3D11DeviceContext* immediateContext,
                           ProfilingMode mode)
    : device(graphicsDevice), context(immediateContext), profilingMode(mode) {}

PassProfiler::~PassProfiler() = default;

void PassProfiler::beginFrame() {
    ++frameNumber;
    inFrame = true;
    openPasses.clear();
    current.clear();
    if (profilingMode != ProfilingMode::Timestamps)
        return;
    QueryFrame& frame = currentQueries();
    // The slot may still hold an older frame, and this is the last chance to read it before its
    // queries are reused. If the GPU has not finished it, its times are given up and counted as
    // dropped.
    if (frame.pending && !tryCollect(frame, D3D11_ASYNC_GETDATA_DONOTFLUSH))
        ++dropped;
    frame.pending = false;
    frame.number = frameNumber;
    frame.stampsUsed = 0;
    frame.spans.clear();
    if (!device || !context)
        return;
    if (!frame.disjoint) {
        const D3D11_QUERY_DESC desc{D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
        device->CreateQuery(&desc, frame.disjoint.put());
    }
    // The disjoint query must enclose the frame's timestamps: it supplies their tick rate and
    // tells whether they can be compared.
    if (frame.disjoint)
        context->Begin(frame.disjoint.get());
}

void PassProfiler::endFrame() {
    if (!inFrame)
        return;
    // Closes passes left open, innermost first. This has to precede clearing inFrame, since
    // endPass does nothing outside a frame.
    while (!openPasses.empty())
        endPass();
    inFrame = false;
    if (profilingMode == ProfilingMode::Synchronous) {
        publish(frameNumber, current);
        return;
    }
    QueryFrame& frame = currentQueries();
    if (frame.disjoint) {
        context->End(frame.disjoint.get());
        frame.pending = true;
    }
    collectReadyFrames();
}

void PassProfiler::beginPass(std::string_view name) {
    if (!inFrame)
        return;
    OpenPass pass{std::string(name)};
    if (profilingMode == ProfilingMode::Synchronous) {
        // Lets earlier GPU work finish before the clocks start, so that it isn't charged to this
        // pass.
        Platform::Gpu::waitForGpu(context);
        pass.cpuStart = processCpuSeconds();
        pass.wallStart = wallSeconds();
    } else {
        pass.startStamp = takeStamp();
    }
    openPasses.push_back(std::move(pass));
}

// Ends the pass begun last, so passes must nest; the time of an outer pass includes its inner
// ones.
void PassProfiler::endPass() {
    if (!inFrame || openPasses.empty())
        return;
    OpenPass pass = std::move(openPasses.back());
    openPasses.pop_back();
    if (profilingMode == ProfilingMode::Synchronous) {
        Platform::Gpu::waitForGpu(context);
        const double wall = wallSeconds() - pass.wallStart;
        const double cpu = processCpuSeconds() - pass.cpuStart;
        current.add(pass.name, wall * 1000.0, cpu * 1000.0);
        return;
    }
    const uint32_t endStamp = takeStamp();
    // The times aren't known yet, so the span keeps stamp indices for tryCollect to resolve.
    currentQueries().spans.push_back({std::move(pass.name), pass.startStamp, endStamp});
}

// Takes a timestamp now and returns its index among the frame's stamps.
uint32_t PassProfiler::takeStamp() {
    QueryFrame& frame = currentQueries();
    if (!device || !context)
        return 0;
    // Queries are made on demand and reused when the slot comes round again. One that fails to be
    // created is stored as null, which keeps the indices in step.
    if (frame.stampsUsed == frame.stamps.size()) {
        const D3D11_QUERY_DESC desc{D3D11_QUERY_TIMESTAMP, 0};
        ComPtr<ID3D11Query> query;
        device->CreateQuery(&desc, query.put());
        frame.stamps.push_back(std::move(query));
    }
    if (ID3D11Query* stamp = frame.stamps[frame.stampsUsed].get())
        context->End(stamp);
    return frame.stampsUsed++;
}

// Reads the frame's results if the GPU has passed its end; a frame whose clock was disjoint is
// read but not published.
bool PassProfiler::tryCollect(QueryFrame& frame, UINT flags) {
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock{};
    if (context->GetData(frame.disjoint.get(), &clock, sizeof(clock), flags) != S_OK)
        return false;
    // From here on true means the frame is finished with, not that it was published.
    frame.pending = false;
    if (clock.Disjoint || clock.Frequency == 0)
        return true;
    const auto stampAt = [&](uint32_t index, UINT64& value) {
        ID3D11Query* stamp = frame.stamps[index].get();
        return stamp && context->GetData(stamp, &value, sizeof(value), flags) == S_OK;
    };
    FramePassTimes times;
    for (const TimedSpan& span : frame.spans) {
        UINT64 start = 0, end = 0;
        // One unreadable stamp discards the whole frame, so partial times are never published.
        if (!stampAt(span.startStamp, start) || !stampAt(span.endStamp, end))
            return true;
        const double ticks = end >= start ? double(end - start) : 0.0;
        // For example, 25,000 ticks at 10,000,000 ticks a second are 2.5 ms.
        times.add(span.name, ticks * 1000.0 / double(clock.Frequency));
    }
    publish(frame.number, times);
    return true;
}

// Publishes the finished frames in order, oldest first, up to the first one not yet complete;
// asking for that one flushes the commands, so that it completes without another frame.
void PassProfiler::collectReadyFrames() {
    // With three frames in flight, frame 10 looks at frames 8, 9 and 10. The check below skips
    // frames from before the first, where the unsigned subtraction would go wrong.
    for (size_t back = framesInFlight; back-- > 0;) {
        if (frameNumber <= back)
            continue;
        QueryFrame& frame = queryFrames[(frameNumber - back) % framesInFlight];
        if (frame.pending && !tryCollect(frame, 0))
            return;
    }
}

void PassProfiler::publish(uint64_t number, const FramePassTimes& times) {
    latest = times;
    latestNumber = number;
    // Stamped with the time of publishing, which for timestamp queries can be later than the frame
    // itself.
    averaging.addFrame(wallSeconds(), times);
    if (frameListener)
        frameListener(number, times);
}

// Without a profiler the scope does nothing. The pointer is kept for the destructor, so the
// profiler must outlive the scope.
ProfiledScope::ProfiledScope(DeviceContext& context, std::string_view name)
    : profiler(context.profiler) {
    if (profiler)
        profiler->beginPass(name);
}

ProfiledScope::~ProfiledScope() {
    if (profiler)
        profiler->endPass();
}

} // namespace Vantor
