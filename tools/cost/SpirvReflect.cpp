/*
 * Walks the word stream of a SPIR-V module and derives from it the bound resources and the located
 * inputs and outputs. Reflect works in two passes: the first gathers type, constant, decoration
 * and variable instructions into tables, the second resolves the variables through them. The split
 * matters because a variable names its type and decorations only by id, so nothing is interpreted
 * until the tables are full. A malformed stream ends in the first pass, with why set and the lists
 * still empty, while a variable that cannot be resolved is merely left out.
 */
#include "SpirvReflect.h"

#include <map>
#include <set>

namespace cost {

namespace {

// The opcodes, decorations and storage classes read here (SPIR-V 1.0).
enum Op : uint32_t {
    kOpTypeInt = 21, kOpTypeFloat = 22, kOpTypeVector = 23, kOpTypeMatrix = 24, kOpTypeImage = 25,
    kOpTypeSampler = 26, kOpTypeSampledImage = 27, kOpTypeArray = 28, kOpTypeRuntimeArray = 29,
    kOpTypeStruct = 30, kOpTypePointer = 32, kOpConstant = 43, kOpVariable = 59, kOpDecorate = 71,
    kOpMemberDecorate = 72,
};
enum Decoration : uint32_t { kBlock = 2, kBufferBlock = 3, kBuiltIn = 11, kLocation = 30, kBinding = 33, kSet = 34 };
enum StorageClass : uint32_t { kUniformConstant = 0, kInput = 1, kUniform = 2, kOutput = 3, kStorageBuffer = 12 };
constexpr uint32_t kDimBuffer = 5;
constexpr uint32_t kMagic = 0x07230203;

// With the opcode word and the result id dropped, a pointer holds {storage class, pointee id}, an
// array {element id, length id} and a vector {component id, component count}.
struct Type {
    uint32_t op = 0;
    std::vector<uint32_t> operands;  // the words after the result id
};

}  // namespace

Reflection Reflect(const std::vector<uint32_t>& words) {
    Reflection r;
    if (words.size() < 5 || words[0] != kMagic) {
        r.why = "not a SPIR-V module";
        return r;
    }
    std::map<uint32_t, Type> types;
    std::map<uint32_t, uint32_t> constants;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> decorations;  // id -> decoration -> value
    std::set<uint32_t> builtinStructs;
    struct Variable {
        uint32_t id, pointer, storage;
    };
    std::vector<Variable> variables;
    // The first five words are the module header. An instruction's first word packs its length in
    // the high half and its opcode in the low half: 0x0004003b is four words of opcode 59, a
    // variable.
    for (size_t at = 5; at < words.size();) {
        const uint32_t count = words[at] >> 16, op = words[at] & 0xffffu;
        // A zero length would keep the loop on the same word forever, and a length past the end
        // would let w read outside words.
        if (count == 0 || at + count > words.size()) {
            r.why = "a truncated instruction";
            return r;
        }
        const uint32_t* w = &words[at];
        if (op == kOpDecorate && count >= 3) {
            // A decoration with no literal, such as BufferBlock, is stored as 1; for those only
            // the presence of the key matters.
            decorations[w[1]][w[2]] = count >= 4 ? w[3] : 1;
        } else if (op == kOpMemberDecorate && count >= 4 && w[3] == kBuiltIn) {
            builtinStructs.insert(w[1]);
        } else if (op >= kOpTypeInt && op <= kOpTypePointer && count >= 2) {
            types[w[1]] = Type{op, std::vector<uint32_t>(w + 2, w + count)};
        } else if (op == kOpConstant && count >= 4) {
            // Only the first value word is kept, which is all that a 32-bit array length needs.
            constants[w[2]] = w[3];
        } else if (op == kOpVariable && count >= 4) {
            // The instruction gives the pointer type id before the result id, the reverse of the
            // order in Variable.
            variables.push_back({w[2], w[1], w[3]});
        }
        at += count;
    }
    auto type = [&](uint32_t id) -> const Type* {
        const auto it = types.find(id);
        return it == types.end() ? nullptr : &it->second;
    };
    // Leaves *value alone when the decoration is absent, so the caller's initial value serves as
    // the default.
    auto decoration = [&](uint32_t id, uint32_t which, uint32_t* value) {
        const auto it = decorations.find(id);
        if (it == decorations.end()) return false;
        const auto d = it->second.find(which);
        if (d == it->second.end()) return false;
        if (value) *value = d->second;
        return true;
    };
    // A scalar or vector type's shape; false for anything else.
    auto shape = [&](uint32_t id, Interface* out) {
        // A vector is peeled to its component type first: an ivec3 sets components to 3, then its
        // int type, with signedness 1 in operands[1], gives ScalarKind::Int. On false, out may
        // already be partly written, so the caller has to discard it.
        const Type* t = type(id);
        if (t && t->op == kOpTypeVector && t->operands.size() >= 2) {
            out->components = t->operands[1];
            t = type(t->operands[0]);
        } else {
            out->components = 1;
        }
        if (!t) return false;
        if (t->op == kOpTypeFloat) out->scalar = ScalarKind::Float;
        else if (t->op == kOpTypeInt && t->operands.size() >= 2) out->scalar = t->operands[1] ? ScalarKind::Int : ScalarKind::Uint;
        else return false;
        return true;
    };
    for (const Variable& v : variables) {
        const Type* pointer = type(v.pointer);
        if (!pointer || pointer->op != kOpTypePointer || pointer->operands.size() < 2) continue;
        uint32_t pointee = pointer->operands[1];
        if (v.storage == kInput || v.storage == kOutput) {
            uint32_t location = 0;
            if (decoration(v.id, kBuiltIn, nullptr) || !decoration(v.id, kLocation, &location)) continue;
            uint32_t slots = 1;
            const Type* t = type(pointee);
            if (t && t->op == kOpTypeArray && t->operands.size() >= 2) {
                // The length operand is the id of a constant, not a number. A length that is not
                // in constants counts as one slot.
                slots = constants.count(t->operands[1]) ? constants[t->operands[1]] : 1;
                pointee = t->operands[0];
                t = type(pointee);
            }
            Interface io;
            io.location = location;
            if (t && t->op == kOpTypeMatrix && t->operands.size() >= 2) {  // a column per location
                // A mat4 at location 2 gives 1 * 4 slots, so four entries of 4 components at
                // locations 2 to 5; an array of three of them would give 3 * 4 = 12.
                slots *= t->operands[1];
                pointee = t->operands[0];
            }
            if (!shape(pointee, &io)) continue;
            // The cap bounds the work and the output when a module declares a huge array.
            for (uint32_t k = 0; k < slots && k < 32; ++k) {
                io.location = location + k;
                (v.storage == kInput ? r.inputs : r.outputs).push_back(io);
            }
            continue;
        }
        if (v.storage != kUniformConstant && v.storage != kUniform && v.storage != kStorageBuffer) continue;
        Resource res;
        // The results are ignored on purpose: without the decoration, set or binding stays 0.
        decoration(v.id, kSet, &res.set);
        decoration(v.id, kBinding, &res.binding);
        const Type* t = type(pointee);
        // Nested arrays multiply: a [2][3] array of samplers ends with count 1 * 2 * 3 = 6. A
        // runtime array, or a length not in constants, multiplies by 1. Afterwards pointee and t
        // both describe the innermost element.
        while (t && (t->op == kOpTypeArray || t->op == kOpTypeRuntimeArray)) {
            res.count *= t->op == kOpTypeArray && !t->operands.empty() && t->operands.size() >= 2 &&
                                 constants.count(t->operands[1])
                             ? constants[t->operands[1]]
                             : 1;
            pointee = t->operands.empty() ? 0 : t->operands[0];
            t = type(pointee);
        }
        if (!t) continue;
        // Operand 1 of an image type is its dimension and operand 5 its sampled flag, where 2
        // means storage use. A malformed image returns 0, which differs from kDimBuffer, and
        // leaves *sampled as the caller set it.
        auto imageDim = [&](uint32_t imageId, uint32_t* sampled) -> uint32_t {
            const Type* image = type(imageId);
            if (!image || image->op != kOpTypeImage || image->operands.size() < 6) return 0;
            if (sampled) *sampled = image->operands[5];
            return image->operands[1];
        };
        if (t->op == kOpTypeSampledImage && !t->operands.empty()) {
            res.kind = imageDim(t->operands[0], nullptr) == kDimBuffer ? ResourceKind::UniformTexelBuffer
                                                                        : ResourceKind::CombinedImageSampler;
        } else if (t->op == kOpTypeImage) {
            uint32_t sampled = 1;
            const uint32_t dim = imageDim(pointee, &sampled);
            if (dim == kDimBuffer) res.kind = sampled == 2 ? ResourceKind::StorageTexelBuffer : ResourceKind::UniformTexelBuffer;
            else res.kind = sampled == 2 ? ResourceKind::StorageImage : ResourceKind::SampledImage;
        } else if (t->op == kOpTypeSampler) {
            res.kind = ResourceKind::Sampler;
        } else if (t->op == kOpTypeStruct) {
            if (builtinStructs.count(pointee)) continue;
            // Storage buffers come in two encodings: the StorageBuffer storage class, or Uniform
            // storage with BufferBlock on the struct. The second has to be tested before falling
            // back to a uniform buffer.
            res.kind = v.storage == kStorageBuffer || decoration(pointee, kBufferBlock, nullptr)
                           ? ResourceKind::StorageBuffer
                           : ResourceKind::UniformBuffer;
        } else {
            continue;
        }
        r.resources.push_back(res);
    }
    r.ok = true;
    return r;
}

}  // namespace cost
