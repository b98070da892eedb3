// Timestamp and timestamp-disjoint queries on OpenGL timer queries, and the wait for the GPU.
// OpenGL timestamps count nanoseconds and have no disjoint state of their own.

#include "platform/gpu/diagnostics.h"
#include "platform/gpu/gl_immediate_context.h"
#include "platform/gpu/gl_objects.h"
#include "platform/gpu/gpu_wait.h"

namespace Vantor::Platform::Gpu {
namespace {

constexpr UINT64 nanosecondsPerSecond = 1'000'000'000;

bool isSupportedQuery(D3D11_QUERY kind) {
    return kind == D3D11_QUERY_TIMESTAMP || kind == D3D11_QUERY_TIMESTAMP_DISJOINT;
}

} // namespace

Query::~Query() {
    // The name belongs to the frame thread's context; released elsewhere it cannot be deleted.
    if (name == 0 || !group().onOwnerThread())
        return;
    GlScope scope(group());
    if (scope.ok())
        glDeleteQueries(1, &name);
}

UINT Query::GetDataSize() {
    return desc.Query == D3D11_QUERY_TIMESTAMP ? sizeof(UINT64)
                                               : sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
}

HRESULT Device::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) {
    if (!desc)
        return fail(E_INVALIDARG, "Query: the description is null");
    if (!isSupportedQuery(desc->Query))
        return fail(E_INVALIDARG, "Query: Query ", desc->Query, " (only timestamps are supported)");
    if (desc->MiscFlags != 0)
        return fail(E_INVALIDARG, "Query: MiscFlags ", desc->MiscFlags, " (must be 0)");
    if (!query)
        return S_FALSE;
    *query = new Query(*this, *desc);
    return S_OK;
}

void ImmediateContext::Begin(ID3D11Asynchronous*) {
    // A disjoint query's timestamps are always comparable here, and a timestamp query is taken
    // at End: nothing to record.
}

// Both kinds take an OpenGL timestamp at End: the disjoint query's result is ready when its
// timestamp is, that is when the GPU has passed its End.
void ImmediateContext::End(ID3D11Asynchronous* asynchronous) {
    auto* query = static_cast<Query*>(asynchronous);
    if (!query || !bind())
        return;
    if (query->name == 0)
        gl(glCreateQueries, GL_TIMESTAMP, 1, &query->name);
    gl(glQueryCounter, query->name, GL_TIMESTAMP);
    query->ended = true;
}

HRESULT ImmediateContext::GetData(ID3D11Asynchronous* asynchronous, void* data, UINT dataSize,
                                  UINT flags) {
    auto* query = static_cast<Query*>(asynchronous);
    if (!query)
        return fail(E_INVALIDARG, "GetData: the query is null");
    if (data ? dataSize != query->GetDataSize() : dataSize != 0)
        return fail(E_INVALIDARG, "GetData: DataSize ", dataSize, " (must be ",
                    data ? query->GetDataSize() : 0, ")");
    if (!query->ended)
        return fail(DXGI_ERROR_INVALID_CALL, "GetData: the query has not ended");
    if (!bind())
        return fail(E_FAIL, "GetData: the context cannot be made current");
    GLuint available = GL_FALSE;
    gl(glGetQueryObjectuiv, query->name, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
        if (!(flags & D3D11_ASYNC_GETDATA_DONOTFLUSH))
            gl(glFlush);
        return S_FALSE;
    }
    if (!data)
        return S_OK;
    if (query->desc.Query == D3D11_QUERY_TIMESTAMP) {
        GLuint64 time = 0;
        gl(glGetQueryObjectui64v, query->name, GL_QUERY_RESULT, &time);
        *static_cast<UINT64*>(data) = time;
    } else {
        *static_cast<D3D11_QUERY_DATA_TIMESTAMP_DISJOINT*>(data) = {nanosecondsPerSecond, FALSE};
    }
    return S_OK;
}

void ImmediateContext::finish() {
    if (bind())
        gl(glFinish);
}

void waitForGpu(ID3D11DeviceContext* context) {
    if (context)
        static_cast<ImmediateContext*>(context)->finish();
}

} // namespace Vantor::Platform::Gpu
