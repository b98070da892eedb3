#pragma once

#include "platform/gpu/d3d11.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {

class DeviceContext;

// User and system time of every thread of the process, in seconds: the work a software
// rasterizer's worker threads do counts as well.
double processCpuSeconds();

// The time one named pass took in one frame.
struct PassTime {
    std::string name;
    double milliseconds = 0.0;
    // The process's CPU time, all threads together (the driver's worker threads included); only
    // the synchronous mode measures it.
    double cpuMilliseconds = 0.0;
};

// The pass times of one frame in the order the passes first ran; passes of one name add up (the
// lights of one kind, drawn one by one, are one pass).
class FramePassTimes {
public:
    void clear() { entries.clear(); }
    void add(std::string_view name, double milliseconds, double cpuMilliseconds = 0.0);
    const std::vector<PassTime>& passes() const { return entries; }
    // Null when no pass of that name ran.
    const PassTime* find(std::string_view name) const;

private:
    std::vector<PassTime> entries;
};

// Pass times per frame, averaged over the frames of the last `windowSeconds`: a pass that did not
// run in one of those frames counts 0 for it.
class PassTimeAverages {
public:
    explicit PassTimeAverages(double windowSeconds = 1.0) : window(windowSeconds) {}
    // `timeSeconds` is when the frame's times became known; frames come in time order.
    void addFrame(double timeSeconds, const FramePassTimes& frame);
    // In the order the passes first ran within the window.
    std::vector<PassTime> averages() const;
    size_t frameCount() const { return frames.size(); }

private:
    struct Frame {
        double time;
        FramePassTimes passes;
    };
    std::deque<Frame> frames;
    double window;
};

enum class ProfilingMode {
    // GPU timestamp queries, read a few frames later: the frame never waits, but a software
    // driver can stamp a pass long before or after it really runs.
    Timestamps,
    // A wait for the GPU before and after each pass, with wall and process CPU time read in
    // between: what each pass costs, at the price of a frame without overlap.
    Synchronous
};

// Times the passes of each frame by name. Frames are bracketed with beginFrame and endFrame,
// passes with ProfiledScope (or beginPass and endPass; passes may nest); passes outside a frame
// are not timed. Each frame whose times become known goes to the listener and the averages.
class PassProfiler {
public:
    using FrameListener = std::function<void(uint64_t frameNumber, const FramePassTimes&)>;

    PassProfiler(ID3D11Device* device, ID3D11DeviceContext* context, ProfilingMode mode);
    ~PassProfiler();
    PassProfiler(const PassProfiler&) = delete;
    PassProfiler& operator=(const PassProfiler&) = delete;

    ProfilingMode mode() const { return profilingMode; }
    void beginFrame();
    void endFrame();
    void beginPass(std::string_view name);
    void endPass();

    void setFrameListener(FrameListener listener) { frameListener = std::move(listener); }
    // The newest frame whose times are known, and its number (frames count from 1; 0: none yet).
    const FramePassTimes& latestFrame() const { return latest; }
    uint64_t latestFrameNumber() const { return latestNumber; }
    // Milliseconds per pass over the last second.
    std::vector<PassTime> averages() const { return averaging.averages(); }
    // Timestamp frames whose results were not ready when their queries were needed again.
    uint64_t droppedFrames() const { return dropped; }

private:
    struct OpenPass {
        std::string name;
        double wallStart = 0.0;
        double cpuStart = 0.0;
        uint32_t startStamp = 0;
    };
    struct TimedSpan {
        std::string name;
        uint32_t startStamp;
        uint32_t endStamp;
    };
    // The queries of one frame in flight.
    struct QueryFrame {
        ComPtr<ID3D11Query> disjoint;
        std::vector<ComPtr<ID3D11Query>> stamps;
        uint32_t stampsUsed = 0;
        std::vector<TimedSpan> spans;
        uint64_t number = 0;
        bool pending = false;
    };
    static constexpr size_t framesInFlight = 4;

    QueryFrame& currentQueries() { return queryFrames[frameNumber % framesInFlight]; }
    uint32_t takeStamp();
    bool tryCollect(QueryFrame& frame, UINT flags);
    void collectReadyFrames();
    void publish(uint64_t number, const FramePassTimes& times);

    ID3D11Device* device;
    ID3D11DeviceContext* context;
    ProfilingMode profilingMode;
    uint64_t frameNumber = 0;
    bool inFrame = false;
    std::vector<OpenPass> openPasses;
    FramePassTimes current;
    std::array<QueryFrame, framesInFlight> queryFrames;
    FramePassTimes latest;
    uint64_t latestNumber = 0;
    uint64_t dropped = 0;
    PassTimeAverages averaging;
    FrameListener frameListener;
};

// Times the enclosing block as one pass of the profiler attached to the context; does nothing
// when none is attached.
class ProfiledScope {
public:
    ProfiledScope(DeviceContext& context, std::string_view name);
    ~ProfiledScope();
    ProfiledScope(const ProfiledScope&) = delete;
    ProfiledScope& operator=(const ProfiledScope&) = delete;

private:
    PassProfiler* profiler;
};

} // namespace Vantor
