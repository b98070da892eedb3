#pragma once

#include <cstdint>
#include <vector>

namespace Vantor {

// The position of the largest of a row of values (the first of equal values), kept up to date
// in logarithmic time as single values change: a tournament tree whose every node holds the
// winner of its two children.
class LargestValueTree {
public:
    // The values valueOf(0) to valueOf(count - 1).
    template <typename ValueOf> void assign(uint32_t count, ValueOf valueOf) {
        resize(count);
        for (uint32_t i = 0; i < count; ++i)
            nodes[leaves + i].value = valueOf(i);
        rebuild();
    }
    void set(uint32_t index, float value);
    uint32_t largest() const { return nodes[1].index; }
    float largestValue() const { return nodes[1].value; }

private:
    void resize(uint32_t count);
    void rebuild();

    struct Entry {
        float value;
        uint32_t index;
    };
    static const Entry& better(const Entry& a, const Entry& b) {
        return b.value > a.value || (b.value == a.value && b.index < a.index) ? b : a;
    }

    uint32_t leaves = 0;
    // Node 1 is the root; node n has children 2n and 2n + 1; leaf i is node leaves + i.
    std::vector<Entry> nodes;
};

} // namespace Vantor
