/*
 * Walks the instruction stream of a SPIR-V binary once, collecting types, decorations and input
 * variables by result id, and joins these tables afterwards to list the shader's inputs. The join
 * has to wait for the end of the walk, because a variable's location, built-in mark and type come
 * from separate instructions. On a rejected module the output stays in its empty state, since it
 * is filled only after the last check.
 */
#include "platform/gpu/spirv_reflection.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace Vantor::Platform::Gpu {
namespace {

constexpr uint32_t spirvMagic = 0x07230203;
constexpr size_t headerWords = 5;

enum Op : uint32_t {
    OpEntryPoint = 15,
    OpTypeInt = 21,
    OpTypeFloat = 22,
    OpTypeVector = 23,
    OpTypeMatrix = 24,
    OpTypePointer = 32,
    OpVariable = 59,
    OpDecorate = 71,
};

constexpr uint32_t DecorationBuiltIn = 11;
constexpr uint32_t DecorationLocation = 30;
constexpr uint32_t StorageClassInput = 1;
constexpr uint32_t ExecutionModelVertex = 0;
constexpr uint32_t ExecutionModelFragment = 4;

struct TypeInfo {
    SpirvScalar scalar = SpirvScalar::Float;
    uint32_t components = 0;
    bool known = false;
};

struct ModuleScan {
    std::unordered_map<uint32_t, TypeInfo> types;
    std::unordered_map<uint32_t, uint32_t> pointerTargets; // input pointer type -> pointee
    std::unordered_map<uint32_t, uint32_t> locations;
    std::unordered_set<uint32_t> builtIns;
    std::vector<std::pair<uint32_t, uint32_t>> inputVariables; // variable, pointer type
    int entryPoints = 0;
    uint32_t executionModel = 0;
};

// The operands exclude the leading opcode word. Instructions with too few operands are skipped
// rather than read past their end.
void scanInstruction(uint32_t opcode, const uint32_t* operands, uint32_t count, ModuleScan& scan) {
    switch (opcode) {
    case OpEntryPoint:
        if (count >= 1) {
            ++scan.entryPoints;
            scan.executionModel = operands[0];
        }
        break;
    case OpTypeInt:
        if (count >= 3)
            scan.types[operands[0]] = {operands[2] ? SpirvScalar::Int : SpirvScalar::Uint, 1, true};
        break;
    case OpTypeFloat:
        if (count >= 2)
            scan.types[operands[0]] = {SpirvScalar::Float, 1, true};
        break;
    case OpTypeVector:
    case OpTypeMatrix:
        // Works for both because a matrix names its column vector as the element: a vec4 is 1 * 4
        // = 4 components and a mat4 is 4 * 4 = 16. The element is already in the table, as SPIR-V
        // declares a type before its use here.
        if (count >= 3) {
            const auto element = scan.types.find(operands[1]);
            if (element != scan.types.end())
                scan.types[operands[0]] = {element->second.scalar,
                                           element->second.components * operands[2], true};
        }
        break;
    case OpTypePointer:
        if (count >= 3 && operands[1] == StorageClassInput)
            scan.pointerTargets[operands[0]] = operands[2];
        break;
    case OpVariable:
        // The operands are the pointer type, the variable's own id and the storage class, hence
        // the swapped order when stored.
        if (count >= 3 && operands[2] == StorageClassInput)
            scan.inputVariables.emplace_back(operands[1], operands[0]);
        break;
    case OpDecorate:
        if (count >= 2 && operands[1] == DecorationBuiltIn)
            scan.builtIns.insert(operands[0]);
        else if (count >= 3 && operands[1] == DecorationLocation)
            scan.locations[operands[0]] = operands[2];
        break;
    default:
        break;
    }
}

SpirvStage stageOf(uint32_t executionModel) {
    switch (executionModel) {
    case ExecutionModelVertex:
        return SpirvStage::Vertex;
    case ExecutionModelFragment:
        return SpirvStage::Fragment;
    default:
        return SpirvStage::Other;
    }
}

} // namespace

bool reflectSpirv(const void* bytes, size_t length, SpirvModule& module, const char** problem) {
    const auto reject = [problem](const char* why) {
        if (problem)
            *problem = why;
        return false;
    };
    module = {};
    if (!bytes || length < headerWords * 4)
        return reject("shorter than a module header");
    if (length % 4 != 0)
        return reject("not a whole number of 32-bit words");
    std::vector<uint32_t> words(length / 4);
    std::memcpy(words.data(), bytes, length);
    // A module written in the opposite byte order also fails here; words are not swapped.
    if (words[0] != spirvMagic)
        return reject("no SPIR-V magic number");

    ModuleScan scan;
    for (size_t at = headerWords; at < words.size();) {
        // The high half counts the words of the instruction including this one, the low half is
        // the opcode: 0x00040017 is opcode 23 (OpTypeVector) with three operands. A count of 0
        // must be refused, or the loop would never advance.
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        if (wordCount == 0 || at + wordCount > words.size())
            return reject("an instruction runs past the end");
        scanInstruction(opcode, &words[at + 1], wordCount - 1, scan);
        at += wordCount;
    }
    if (scan.entryPoints != 1)
        return reject("not exactly one entry point");

    module.stage = stageOf(scan.executionModel);
    for (const auto& [variable, pointerType] : scan.inputVariables) {
        if (scan.builtIns.count(variable))
            continue;
        const auto location = scan.locations.find(variable);
        const auto pointee = scan.pointerTargets.find(pointerType);
        // Inputs that cannot be resolved are left out without failing the module. That includes
        // arrays and structs, whose types the scan does not record.
        if (location == scan.locations.end() || pointee == scan.pointerTargets.end())
            continue;
        const auto type = scan.types.find(pointee->second);
        if (type == scan.types.end())
            continue;
        module.inputs.push_back({location->second, type->second.components, type->second.scalar});
    }
    return true;
}

} // namespace Vantor::Platform::Gpu
