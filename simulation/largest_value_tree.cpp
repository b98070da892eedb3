#include "simulation/largest_value_tree.h"

#include <cstddef>
#include <limits>

namespace Vantor {

void LargestValueTree::resize(uint32_t count) {
    leaves = 1;
    while (leaves < count)
        leaves *= 2;
    nodes.resize(2 * static_cast<size_t>(leaves));
    // Padding leaves hold the lowest value and the highest positions, so they never win.
    for (uint32_t i = 0; i < leaves; ++i)
        nodes[leaves + i] = {-std::numeric_limits<float>::infinity(), i};
}

void LargestValueTree::rebuild() {
    for (uint32_t node = leaves - 1; node >= 1; --node) {
        const size_t left = size_t{2} * node;
        nodes[node] = better(nodes[left], nodes[left + 1]);
    }
}

void LargestValueTree::set(uint32_t index, float value) {
    uint32_t node = leaves + index;
    nodes[node].value = value;
    for (node /= 2; node >= 1; node /= 2) {
        const size_t left = size_t{2} * node;
        const Entry& winner = better(nodes[left], nodes[left + 1]);
        // An unchanged winner other than the changed value leaves every node above as it is.
        if (winner.index == nodes[node].index && winner.index != index)
            break;
        nodes[node] = winner;
    }
}

} // namespace Vantor
