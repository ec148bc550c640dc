/*
 * Builds a flat strip of triangles whose skin weights blend from one joint to the next along x.
 * The vertex arrays are computed first, column by column, then copied into the four streams of a
 * new data source; the triangle indices follow and are attached last. The vertex order of the
 * first loop is what the index loop relies on.
 */
#include "SkinnedBarMesh.h"

#include "core/PDataType.h"
#include "render/PDataBlock.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace TestSupport {

using namespace Ruviv;

PRenderDataSource* makeSkinnedBarMesh(PDatabase* database, const std::string& name, uint16_t columns)
{
    std::vector<float> positions, normals, weights;
    std::vector<uint8_t> joints;
    for (uint16_t c = 0; c < columns; ++c) {
        // Five columns give x = 0, 0.5, 1, 1.5 and 2.
        const float x = 2.0f * static_cast<float>(c) / static_cast<float>(columns - 1);
        // Share of joint 1, clamped to 0..1: those five columns get 0, 0, 0.5, 1 and 1. Joint 0
        // takes the rest, so the weights of a vertex add up to 1.
        const float tip = std::fmin(1.0f, std::fmax(0.0f, x - 0.5f));
        // Lower vertex first: column c owns vertices 2c (y = -0.2) and 2c + 1 (y = 0.2).
        for (const float y : {-0.2f, 0.2f}) {
            positions.insert(positions.end(), {x, y, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            weights.insert(weights.end(), {1.0f - tip, tip, 0.0f, 0.0f});
            joints.insert(joints.end(), {0, 1, 0, 0});
        }
    }
    PRenderDataSource* data = nullptr;
    PRenderIndexSource* indices = nullptr;
    if (columns < 2 || database->createObject(name.c_str(), data) != PE_RESULT_NO_ERROR ||
        database->createObject((name + "Indices").c_str(), indices) != PE_RESULT_NO_ERROR ||
        data->setStreamCount(4, false) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    const uint32_t vertices = 2u * columns;
    // The position in this table is the stream number, and each type must match the layout of its
    // array, since the copy below takes its byte count from the type: 10 float3 vertices are 120
    // bytes.
    const struct
    {
        const PRenderType* renderType;
        uint32_t dataTypeId;
        const void* bytes;
    } streams[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, positions.data()},
                   {&PRenderType::skinnableNormal, kDataTypeFloat3, normals.data()},
                   {&PRenderType::skinWeights, kDataTypeFloat4, weights.data()},
                   {&PRenderType::skinIndices, kDataTypeUchar4, joints.data()}};
    for (uint32_t s = 0; s < 4; ++s) {
        PDataBlock* block = data->getStream(s)->getDataBlock();
        const PDataType* type = getRenderDataType(streams[s].dataTypeId);
        if (block->initSingleStream(vertices, type, streams[s].renderType) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        std::memcpy(block->getData(), streams[s].bytes, size_t{vertices} * type->getSize());
    }
    std::vector<uint16_t> triangles;
    // One quad between each column and the next, hence one fewer than the columns. The first is 0,
    // 2, 1 and 1, 2, 3, both counter-clockwise seen from +z, in line with the normals. Five
    // columns give 4 quads and 24 indices.
    for (uint16_t c = 0; c + 1 < columns; ++c) {
        const auto a = static_cast<uint16_t>(2 * c);
        triangles.insert(triangles.end(), {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1),
                                           static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 2),
                                           static_cast<uint16_t>(a + 3)});
    }
    if (indices->setIndexFormat(getRenderDataType(kDataTypeUshort), static_cast<uint32_t>(triangles.size()),
                                kPrimitiveTriangles) != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    std::memcpy(indices->getIndices(), triangles.data(), triangles.size() * sizeof(uint16_t));
    // Has to follow the copy, as the range is taken from the indices themselves.
    if (indices->computeIndexRange() != PE_RESULT_NO_ERROR) {
        return nullptr;
    }
    data->setIndexSource(indices);
    return data;
}

} // namespace TestSupport
