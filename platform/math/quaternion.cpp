/*
 * Extracts a unit quaternion from the upper 3 x 3 rows of a matrix. The rows are normalised and
 * transposed, one of four formulas is chosen by the diagonal, and the result is normalised again.
 * The rows must form a rotation apart from their scale, without mirroring.
 */
#include "platform/math/quaternion.h"

namespace Vantor {

float4 quaternionFromRows(const float4x4& m) {
    // r[i][j] is the column-vector rotation: row i of the platform matrix is the image of axis
    // i, so it becomes column i.
    float r[3][3];
    for (int i = 0; i < 3; ++i) {
        const float3 row{m.m[i][0], m.m[i][1], m.m[i][2]};
        const float len = length(row);
        // A zero row stays zero instead of turning into NaN.
        const float k = len > 0.0f ? 1.0f / len : 0.0f;
        r[0][i] = row.x * k;
        r[1][i] = row.y * k;
        r[2][i] = row.z * k;
    }
    const float trace = r[0][0] + r[1][1] + r[2][2];
    float4 q;
    // The branches find the largest usable component first, so s stays well away from zero. The
    // identity has trace 3, s = 4 and w = 1; a half turn about x has trace -1 and takes the next
    // branch with x = 1.
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(1.0f + trace);
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]);
        q = {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
    } else if (r[1][1] > r[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]);
        q = {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
    } else {
        const float s = 2.0f * std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]);
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
    }
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

} // namespace Vantor
