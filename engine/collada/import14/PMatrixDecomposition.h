#pragma once

#include <cstdint>

namespace Ruviv {

// A 4 x 4 matrix held row after row: m[r][c] is row r, column c. The upper-left 3 x 3 block is the
// linear part, m[0][3] .. m[2][3] the translation. An engine matrix of column vectors fills m[r][c]
// with component r of column c.
struct PDecompositionMatrix
{
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};
};

// A quaternion; products are Hamilton products.
struct PDecompositionQuat
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// The parts of an affine matrix A = T F R U K U^T: t the translation (fourth value 0), q the
// essential rotation R, u the stretch rotation U, k the stretch factors K (fourth value 1) and f the
// sign of the determinant (+1 or -1).
struct PAffineParts
{
    float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PDecompositionQuat q;
    PDecompositionQuat u;
    float k[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float f = 1.0f;
};

// The polar iteration stops after this many steps, so a matrix of non-finite values from a document
// ends in bounded time.
constexpr uint32_t kPolarDecomposeMaxIterations = 100;

// Splits the matrix (only its upper three rows are read) by polar decomposition, a Jacobi eigen
// decomposition of the stretch and the choice of the stretch rotation nearest to the identity.
// Values are stored as floats and computed in double. iterations, when given, receives the number
// of polar steps taken (1 .. kPolarDecomposeMaxIterations).
PAffineParts decomposeAffine(const PDecompositionMatrix& a, uint32_t* iterations = nullptr);

// The polar step alone: the orthogonal factor q and the symmetric stretch s of a = q s (both filled
// out), the determinant of the last iteration (0 for a rank-deficient matrix) and the step count.
float polarDecompose(const PDecompositionMatrix& a, PDecompositionMatrix& q, PDecompositionMatrix& s,
                     uint32_t* iterations = nullptr);

// The rotation of a filled-out matrix; the identity when its trace gives no positive root.
PDecompositionQuat quatFromMatrix(const PDecompositionMatrix& m);

} // namespace Ruviv
