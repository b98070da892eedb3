/*
 * Brackets a pass's draws between a constructor and a destructor: targets, viewport and clears go
 * straight to the immediate context, while shader inputs go through DeviceContext. Each read()
 * marks its slots in inputSlots, and the destructor turns those marks back into null binds. Marks
 * add up over the pass, so a slot read twice is emptied once.
 */
#include "graphics/render_pass.h"

#include "graphics/device_context.h"

namespace Vantor {

RenderPass::RenderPass(DeviceContext& context, const RenderPassSetup& setup)
    : timing(context, setup.name), context(context), passName(setup.name) {
    ID3D11DeviceContext* immediate = context.immediateContext.get();
    // All maxTargets slots are passed, so a null entry also evicts a target left there before.
    immediate->OMSetRenderTargets(RenderPassSetup::maxTargets, setup.targets.data(), setup.depth);
    immediate->RSSetViewports(1, &setup.viewport);
    clear(setup);
}

RenderPass::~RenderPass() {
    unbindInputs();
    context.immediateContext->OMSetRenderTargets(0, nullptr, nullptr);
}

void RenderPass::read(uint32_t firstSlot, std::initializer_list<ID3D11ShaderResourceView*> views) {
    read(firstSlot, std::span(views.begin(), views.size()));
}

void RenderPass::read(uint32_t firstSlot, std::span<ID3D11ShaderResourceView* const> views) {
    const auto count = static_cast<uint32_t>(views.size());
    context.setPixelShaderResources(firstSlot, count, views.data());
    // Slots past the end of the bitset are not marked, since set() would throw for them.
    for (uint32_t slot = firstSlot; slot < firstSlot + count && slot < inputSlots.size(); ++slot)
        inputSlots.set(slot);
}

void RenderPass::setScissor(const D3D11_RECT& rect) {
    context.immediateContext->RSSetScissorRects(1, &rect);
}

void RenderPass::clear(const RenderPassSetup& setup) {
    ID3D11DeviceContext* immediate = context.immediateContext.get();
    if (setup.clearColour) {
        for (ID3D11RenderTargetView* target : setup.targets)
            if (target)
                immediate->ClearRenderTargetView(target, setup.clearColour->data());
    }
    if (setup.clearDepth && setup.depth)
        immediate->ClearDepthStencilView(setup.depth, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL,
                                         *setup.clearDepth, 0);
}

// Empties the slots in runs of consecutive slots, one bind per run.
void RenderPass::unbindInputs() {
    static constexpr std::array<ID3D11ShaderResourceView*, DeviceContext::resourceSlotCount> none{};
    uint32_t slot = 0;
    while (slot < inputSlots.size()) {
        if (!inputSlots.test(slot)) {
            ++slot;
            continue;
        }
        // With slots 0, 1 and 4 marked, this binds two nulls at 0, then one at 4.
        const uint32_t first = slot;
        while (slot < inputSlots.size() && inputSlots.test(slot))
            ++slot;
        context.setPixelShaderResources(first, slot - first, none.data());
    }
}

} // namespace Vantor
