/*
 * Splits an affine matrix into a translation, a sign, a rotation and a stretch along rotated axes.
 * decomposeAffine drives the steps: polarDecompose separates the 3x3 part into an orthogonal and a
 * symmetric factor, quatFromMatrix turns rotations into quaternions, and spectralDecompose finds
 * the stretch factors and their axes. snuggle then reorders those axes so that the stretch
 * rotation is as small as possible. Singular matrices leave the iteration for rankTwoPolar, which
 * passes on to rankOnePolar when the rank is lower still. Vectors are columns, so the translation
 * sits in column 3.
 */
#include "collada/import14/PMatrixDecomposition.h"

#include <cmath>
#include <utility>

namespace Ruviv {

namespace {

// Every value is kept as a float; each expression is evaluated in double and stored back.
struct Mat3
{
    // Row first, then column.
    float m[3][3];
};
struct Vec3
{
    float v[3];
};

// Relative bound: polarDecompose stops once a step changes the matrix by no more than this share
// of its own norm.
constexpr float kConvergence = 1.0e-6f;
// Sine and cosine of 45 degrees; as two components of a unit quaternion it makes a quarter turn.
constexpr float kSqrtHalf = 0.70710677f;
// Upper limit only; the sweeps end earlier once the off-diagonal entries are exactly zero.
constexpr uint32_t kJacobiSweeps = 20;

Mat3 identity3()
{
    return Mat3{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

Vec3 row(const Mat3& a, int r)
{
    return Vec3{{a.m[r][0], a.m[r][1], a.m[r][2]}};
}

Vec3 column(const Mat3& a, int c)
{
    return Vec3{{a.m[0][c], a.m[1][c], a.m[2][c]}};
}

// The products are subtracted in double, which loses less when they nearly cancel.
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return Vec3{{static_cast<float>(double(a.v[1]) * b.v[2] - double(a.v[2]) * b.v[1]),
                 static_cast<float>(double(a.v[2]) * b.v[0] - double(a.v[0]) * b.v[2]),
                 static_cast<float>(double(a.v[0]) * b.v[1] - double(a.v[1]) * b.v[0])}};
}

float dot(const Vec3& a, const Vec3& b)
{
    return static_cast<float>(double(a.v[0]) * b.v[0] + double(a.v[1]) * b.v[1] + double(a.v[2]) * b.v[2]);
}

// The largest column sum of absolute values.
float normOne(const Mat3& a)
{
    float best = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const float sum =
            static_cast<float>(double(std::fabs(a.m[0][c])) + std::fabs(a.m[1][c]) + std::fabs(a.m[2][c]));
        if (sum > best) {
            best = sum;
        }
    }
    return best;
}

// The largest row sum of absolute values.
float normInf(const Mat3& a)
{
    float best = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const float sum =
            static_cast<float>(double(std::fabs(a.m[r][0])) + std::fabs(a.m[r][1]) + std::fabs(a.m[r][2]));
        if (sum > best) {
            best = sum;
        }
    }
    return best;
}

Mat3 transpose(const Mat3& a)
{
    Mat3 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.m[r][c] = a.m[c][r];
        }
    }
    return t;
}

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            p.m[r][c] = static_cast<float>(double(a.m[r][0]) * b.m[0][c] + double(a.m[r][1]) * b.m[1][c] +
                                           double(a.m[r][2]) * b.m[2][c]);
        }
    }
    return p;
}

// Writes the 3x3 block alone. The fourth row and column keep what a new PDecompositionMatrix
// holds, and quatFromMatrix does read m[3][3].
PDecompositionMatrix fillOut(const Mat3& a)
{
    PDecompositionMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = a.m[r][c];
        }
    }
    return out;
}

// The column of the entry of largest magnitude (the first of equals, rows scanned first); -1 for
// a zero matrix.
int findMaxColumn(const Mat3& a)
{
    float best = 0.0f;
    int col = -1;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float value = std::fabs(a.m[r][c]);
            if (value > best) {
                best = value;
                col = c;
            }
        }
    }
    return col;
}

// The Householder vector that reflects v onto the z axis, scaled so the reflection is I - v v^T.
void makeReflector(Vec3& v)
{
    const float length = std::sqrt(dot(v, v));
    // The length is added with the sign of z so that the two never cancel. For (3, 0, 4) the
    // length is 5 and z becomes 9; the finished reflection sends the vector to (0, 0, -5).
    v.v[2] = static_cast<float>(v.v[2] >= 0.0f ? double(v.v[2]) + length : double(v.v[2]) - length);
    const float square = dot(v, v);
    // A zero vector stays zero, which makes the reflection the identity and avoids dividing by
    // zero.
    if (!(square > 0.0f)) {
        return;
    }
    const float scale = static_cast<float>(std::sqrt(2.0 / square));
    for (float& value : v.v) {
        value = static_cast<float>(double(value) * scale);
    }
}

// Multiplies by the reflection from the left. Since a reflection is its own inverse, applying the
// same u again undoes it, which the polar functions use to carry their result back.
void reflectColumns(Mat3& a, const Vec3& u)
{
    for (int c = 0; c < 3; ++c) {
        const float s = dot(u, column(a, c));
        for (int r = 0; r < 3; ++r) {
            a.m[r][c] = static_cast<float>(double(a.m[r][c]) - double(u.v[r]) * s);
        }
    }
}

// The same reflection multiplied from the right, so it does not disturb what reflectColumns did on
// the other side.
void reflectRows(Mat3& a, const Vec3& u)
{
    for (int r = 0; r < 3; ++r) {
        const float s = dot(u, row(a, r));
        for (int c = 0; c < 3; ++c) {
            a.m[r][c] = static_cast<float>(double(a.m[r][c]) - double(u.v[c]) * s);
        }
    }
}

// The nearest orthogonal matrix of a matrix of rank one (or zero); m is reflected in place.
Mat3 rankOnePolar(Mat3& m)
{
    Mat3 q = identity3();
    const int col = findMaxColumn(m);
    if (col < 0) {
        return q;
    }
    // The column with the largest entry cannot be zero, and in a matrix of rank one the other
    // columns are multiples of it. Reflecting it onto z therefore leaves only row 2 of m filled.
    Vec3 ra = column(m, col);
    makeReflector(ra);
    reflectColumns(m, ra);
    Vec3 rb = row(m, 2);
    makeReflector(rb);
    reflectRows(m, rb);
    // m is now zero but for m[2][2]. Its sign goes into q; the x axis, which m sends to zero, turns
    // with it, so q stays a rotation (a reflection would give no rotation quaternion).
    if (m.m[2][2] < 0.0f) {
        q.m[0][0] = -1.0f;
        q.m[2][2] = -1.0f;
    }
    // m was reduced to the z axis by these two reflections; applying them to q takes the answer
    // back to the original axes.
    reflectColumns(q, ra);
    reflectRows(q, rb);
    return q;
}

// The cosine and sine of the plane rotation (c, s) normalised; no rotation for a zero pair.
void normalisePair(double& c, double& s)
{
    const double length = std::sqrt(c * c + s * s);
    if (!(length > 0.0)) {
        c = 1.0;
        s = 0.0;
        return;
    }
    c /= length;
    s /= length;
}

// The nearest orthogonal matrix of a matrix of rank two, given its transposed adjoint.
Mat3 rankTwoPolar(Mat3& m, const Mat3& adjointT)
{
    // An all-zero adjoint means that the rank is below two, so the simpler case takes over while m
    // is still unchanged.
    const int col = findMaxColumn(adjointT);
    if (col < 0) {
        return rankOnePolar(m);
    }
    // A column of the transposed adjoint is perpendicular to all columns of m. Turning it onto z
    // empties row 2 of m, and rb below does the same for column 2, so that only the upper 2x2
    // block is left.
    Vec3 ra = column(adjointT, col);
    makeReflector(ra);
    reflectColumns(m, ra);
    Vec3 rb = cross(row(m, 0), row(m, 1));
    makeReflector(rb);
    reflectRows(m, rb);
    const double w = m.m[0][0];
    const double x = m.m[0][1];
    const double y = m.m[1][0];
    const double z = m.m[1][1];
    Mat3 q = identity3();
    // The sign of the block's determinant selects the form: a plane rotation when positive,
    // otherwise a reflection. For w = z = 2 and x = y = 0 the pair is (4, 0), normalised to (1,
    // 0), and q stays the identity.
    if (w * z > x * y) {
        double c = z + w;
        double s = y - x;
        normalisePair(c, s);
        q.m[0][0] = q.m[1][1] = static_cast<float>(c);
        q.m[0][1] = static_cast<float>(-s);
        q.m[1][0] = static_cast<float>(s);
    } else {
        double c = z - w;
        double s = y + x;
        normalisePair(c, s);
        q.m[0][0] = static_cast<float>(-c);
        q.m[1][1] = static_cast<float>(c);
        q.m[0][1] = q.m[1][0] = static_cast<float>(s);
    }
    reflectColumns(q, ra);
    reflectRows(q, rb);
    return q;
}

// Combines two rotations: p acts first, then q.
PDecompositionQuat multiply(const PDecompositionQuat& q, const PDecompositionQuat& p)
{
    PDecompositionQuat r;
    r.w = static_cast<float>(double(q.w) * p.w - double(q.x) * p.x - double(q.y) * p.y - double(q.z) * p.z);
    r.x = static_cast<float>(double(q.w) * p.x + double(q.x) * p.w + double(q.y) * p.z - double(q.z) * p.y);
    r.y = static_cast<float>(double(q.w) * p.y + double(q.y) * p.w + double(q.z) * p.x - double(q.x) * p.z);
    r.z = static_cast<float>(double(q.w) * p.z + double(q.z) * p.w + double(q.x) * p.y - double(q.y) * p.x);
    return r;
}

// For a unit quaternion this is the inverse rotation.
PDecompositionQuat conjugate(const PDecompositionQuat& q)
{
    return PDecompositionQuat{-q.x, -q.y, -q.z, q.w};
}

// The eigenvalues of the symmetric block of s (fourth value 1) by Jacobi rotations; u receives the
// eigenvectors as columns.
void spectralDecompose(const PDecompositionMatrix& s, Mat3& u, float k[4])
{
    // For axis i the two following axes p and q span the plane of the rotation.
    static constexpr int kNext[3] = {1, 2, 0};
    u = identity3();
    float diag[3] = {s.m[0][0], s.m[1][1], s.m[2][2]};
    // offDiag[i] is the entry in the plane opposite axis i: index 0 holds row 1, column 2. The
    // loops below rely on this pairing with kNext.
    float offDiag[3] = {s.m[1][2], s.m[2][0], s.m[0][1]};
    for (uint32_t sweep = 0; sweep < kJacobiSweeps; ++sweep) {
        const float sum =
            static_cast<float>(double(std::fabs(offDiag[0])) + std::fabs(offDiag[1]) + std::fabs(offDiag[2]));
        if (sum == 0.0f) {
            break;
        }
        for (int i = 2; i >= 0; --i) {
            const int p = kNext[i];
            const int q = kNext[p];
            // An entry that is already zero needs no rotation, and theta below divides by it.
            if (!(std::fabs(offDiag[i]) > 0.0f)) {
                continue;
            }
            const float g = static_cast<float>(100.0 * std::fabs(offDiag[i]));
            const float h = static_cast<float>(double(diag[q]) - diag[p]);
            const float absH = std::fabs(h);
            float t;
            // When the entry is too small against h to change it even a hundredfold, the plain
            // quotient is accurate enough and theta need not be squared.
            if (static_cast<float>(double(absH) + g) == absH) {
                t = static_cast<float>(double(offDiag[i]) / h);
            } else {
                // t is the tangent of the smaller of the two possible angles, at most 45 degrees.
                // Diagonal entries 2 and 2 with off-diagonal 1 give theta 0 and t 1, so the
                // diagonal becomes 1 and 3, the eigenvalues.
                const double theta = 0.5 * h / offDiag[i];
                t = static_cast<float>(1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0)));
                if (theta < 0.0) {
                    t = -t;
                }
            }
            const float c = static_cast<float>(1.0 / std::sqrt(double(t) * t + 1.0));
            const float sn = static_cast<float>(double(t) * c);
            // The tangent of half the angle, which lets the updates below be written as small
            // corrections to the old values.
            const float tau = static_cast<float>(double(sn) / (double(c) + 1.0));
            const float ta = static_cast<float>(double(t) * offDiag[i]);
            offDiag[i] = 0.0f;
            diag[p] = static_cast<float>(double(diag[p]) - ta);
            diag[q] = static_cast<float>(double(diag[q]) + ta);
            // Kept because the next statement overwrites offDiag[q], while the update of
            // offDiag[p] needs the old value.
            const float offDiagQ = offDiag[q];
            offDiag[q] =
                static_cast<float>(double(offDiag[q]) - sn * (double(offDiag[p]) + double(tau) * offDiag[q]));
            offDiag[p] =
                static_cast<float>(double(offDiag[p]) + sn * (double(offDiagQ) - double(tau) * offDiag[p]));
            // Applies the same rotation to columns p and q of u, which gathers the eigenvectors in
            // the order of diag.
            for (int j = 2; j >= 0; --j) {
                const double a = u.m[j][p];
                const double b = u.m[j][q];
                u.m[j][p] = static_cast<float>(a - sn * (b + tau * a));
                u.m[j][q] = static_cast<float>(b + sn * (a - tau * b));
            }
        }
    }
    k[0] = diag[0];
    k[1] = diag[1];
    k[2] = diag[2];
    k[3] = 1.0f;
}

// Index 0 to 3 stands for x, y, z, w; snuggleFree relies on w being 3.
float component(const PDecompositionQuat& q, int i)
{
    const float values[4] = {q.x, q.y, q.z, q.w};
    return values[i];
}

// With two or three equal stretch factors the stretch rotation is free about their axes: the
// rotation about them nearest to the identity.
PDecompositionQuat snuggleTurn(PDecompositionQuat q, float ka[3], int turn)
{
    // turn is the index of the axis whose factor differs, or 3 when all are equal. With equal
    // factors any rotation describes the same stretch, so the inverse of q cancels it entirely.
    if (turn == 3) {
        return conjugate(q);
    }
    // The steps below assume that the differing axis is z. With turn 2 it already is, and toZ is
    // left as constructed.
    PDecompositionQuat toZ;
    if (turn == 0) {
        toZ = PDecompositionQuat{0.0f, kSqrtHalf, 0.0f, kSqrtHalf};
        q = multiply(q, toZ);
        // The factors follow the quarter turn: the differing one moves to slot 2.
        std::swap(ka[0], ka[2]);
    } else if (turn == 1) {
        toZ = PDecompositionQuat{kSqrtHalf, 0.0f, 0.0f, kSqrtHalf};
        q = multiply(q, toZ);
        std::swap(ka[1], ka[2]);
    }
    q = conjugate(q);
    // Half the z, x and y components of the direction into which q, before it was conjugated,
    // turns the z axis. The largest magnitude names the coordinate axis nearest to the differing
    // one.
    double mag[3] = {double(q.z) * q.z + double(q.w) * q.w - 0.5, double(q.x) * q.z - double(q.y) * q.w,
                     double(q.y) * q.z + double(q.x) * q.w};
    bool neg[3];
    for (int i = 0; i < 3; ++i) {
        neg[i] = mag[i] < 0.0;
        mag[i] = std::fabs(mag[i]);
    }
    int win;
    if (mag[0] > mag[1]) {
        win = mag[0] > mag[2] ? 0 : 2;
    } else {
        win = mag[1] > mag[2] ? 1 : 2;
    }
    PDecompositionQuat p;
    // Copies are needed because the cyclic moves below overwrite ka while they read it.
    const float k0 = ka[0];
    const float k1 = ka[1];
    const float k2 = ka[2];
    if (win == 0) {
        p = neg[0] ? PDecompositionQuat{1.0f, 0.0f, 0.0f, 0.0f} : PDecompositionQuat{0.0f, 0.0f, 0.0f, 1.0f};
    } else if (win == 1) {
        p = neg[1] ? PDecompositionQuat{0.5f, 0.5f, -0.5f, -0.5f}
                   : PDecompositionQuat{0.5f, 0.5f, 0.5f, 0.5f};
        // The differing factor, k2, goes to slot 0, since x was the nearest axis; the branch for y
        // puts it into slot 1.
        ka[0] = k2;
        ka[1] = k0;
        ka[2] = k1;
    } else {
        p = neg[2] ? PDecompositionQuat{-0.5f, 0.5f, -0.5f, -0.5f}
                   : PDecompositionQuat{0.5f, 0.5f, 0.5f, -0.5f};
        ka[0] = k1;
        ka[1] = k2;
        ka[2] = k0;
    }
    const PDecompositionQuat qp = multiply(q, p);
    // The square root of the sum of the squares of qp.z and qp.w, so the quotients below form a
    // unit turn about z. The winning magnitude is the largest of three and cannot be near zero, so
    // the root is not either.
    const double root = std::sqrt(mag[win] + 0.5);
    p = multiply(
        p, PDecompositionQuat{0.0f, 0.0f, static_cast<float>(-qp.z / root), static_cast<float>(qp.w / root)});
    // toZ comes first to undo the move of the differing axis onto z made at the start.
    return multiply(toZ, conjugate(p));
}

// With three different stretch factors: the one of the 24 axis permutations and sign changes of
// the stretch rotation nearest to the identity, the factors permuted to match.
PDecompositionQuat snuggleFree(const PDecompositionQuat& q, float ka[3])
{
    float qa[4];
    bool neg[4];
    bool parity = false;
    for (int i = 0; i < 4; ++i) {
        const float value = component(q, i);
        neg[i] = value < 0.0f;
        qa[i] = std::fabs(value);
        // Ends true for an odd number of negative components.
        parity = parity != neg[i];
    }
    float pa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Finds the indices of the largest component (hi) and the second largest (lo) by comparing the
    // winners of two pairs. For (0.1, 0.7, 0.5, 0.5) lo starts as 1 and hi as 3; 0.7 beats 0.5 but
    // 0.1 does not, so they swap to hi 1 and lo 3.
    int lo = qa[0] > qa[1] ? 0 : 1;
    int hi = qa[2] > qa[3] ? 2 : 3;
    if (qa[lo] > qa[hi]) {
        if (qa[lo ^ 1] > qa[hi]) {
            hi = lo;
            lo ^= 1;
        } else {
            std::swap(hi, lo);
        }
    } else if (qa[hi ^ 1] > qa[lo]) {
        lo = hi ^ 1;
    }
    // Each value is the dot product of q with the best candidate of one kind: four halves, two
    // equal components, or a single 1. The largest product marks the nearest candidate. For
    // magnitudes (0.1, 0.7, 0.5, 0.5) they are 0.9, about 0.85 and 0.7, so four halves win.
    const float all = static_cast<float>(0.5 * (double(qa[0]) + qa[1] + qa[2] + qa[3]));
    const float two = static_cast<float>(double(kSqrtHalf) * (double(qa[hi]) + qa[lo]));
    const float big = qa[hi];
    if (all > two) {
        if (all > big) {
            for (int i = 0; i < 4; ++i) {
                pa[i] = neg[i] ? -0.5f : 0.5f;
            }
            const float k0 = ka[0];
            const float k1 = ka[1];
            const float k2 = ka[2];
            // Four halves make a third of a turn about a diagonal, which moves all three axes
            // round in a cycle; the parity of the signs gives the direction.
            if (parity) {
                ka[0] = k1;
                ka[1] = k2;
                ka[2] = k0;
            } else {
                ka[0] = k2;
                ka[1] = k0;
                ka[2] = k1;
            }
        } else {
            // A single component is the identity or a half turn about an axis. Both keep each axis
            // on its own line, so the factors stay in place.
            pa[hi] = neg[hi] ? -1.0f : 1.0f;
        }
    } else if (two > big) {
        pa[hi] = neg[hi] ? -kSqrtHalf : kSqrtHalf;
        pa[lo] = neg[lo] ? -kSqrtHalf : kSqrtHalf;
        if (lo > hi) {
            std::swap(hi, lo);
        }
        // With w involved this is a quarter turn about axis lo, which exchanges the other two
        // axes: lo 0 gives hi 1 and lo 2. Without w it is a half turn about the diagonal between
        // hi and lo, and those two change places.
        if (hi == 3) {
            static constexpr int kNext[3] = {1, 2, 0};
            hi = kNext[lo];
            lo = 3 - hi - lo;
        }
        std::swap(ka[hi], ka[lo]);
    } else {
        pa[hi] = neg[hi] ? -1.0f : 1.0f;
    }
    // The conjugate is returned, so multiplying the stretch rotation by it removes the candidate
    // that was found.
    return PDecompositionQuat{-pa[0], -pa[1], -pa[2], pa[3]};
}

// Returns the turn to multiply onto q from the right and reorders k to match. The caller must use
// both, or the factors no longer belong to their axes.
PDecompositionQuat snuggle(const PDecompositionQuat& q, float k[4])
{
    float ka[3] = {k[0], k[1], k[2]};
    int turn = -1;
    // Equality is exact: factors that differ by rounding alone go through snuggleFree.
    if (ka[0] == ka[1]) {
        turn = ka[0] == ka[2] ? 3 : 2;
    } else if (ka[0] == ka[2]) {
        turn = 1;
    } else if (ka[1] == ka[2]) {
        turn = 0;
    }
    const PDecompositionQuat p = turn >= 0 ? snuggleTurn(q, ka, turn) : snuggleFree(q, ka);
    k[0] = ka[0];
    k[1] = ka[1];
    k[2] = ka[2];
    return p;
}

} // namespace

float polarDecompose(const PDecompositionMatrix& a, PDecompositionMatrix& q, PDecompositionMatrix& s,
                     uint32_t* iterations)
{
    Mat3 m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m.m[r][c] = a.m[r][c];
        }
    }
    // The iteration works on the transpose and ends at the transpose of the orthogonal factor,
    // while m keeps the input for the stretch.
    Mat3 mk = transpose(m);
    float mOne = normOne(mk);
    float mInf = normInf(mk);
    float det = 0.0f;
    uint32_t steps = 0;
    while (steps < kPolarDecomposeMaxIterations) {
        ++steps;
        Mat3 adjointT;
        // The cross products of the row pairs are the rows of the transposed adjoint; divided by
        // the determinant they give the inverse transpose.
        const Vec3 rows[3] = {row(mk, 0), row(mk, 1), row(mk, 2)};
        for (int r = 0; r < 3; ++r) {
            const Vec3 v = cross(rows[(r + 1) % 3], rows[(r + 2) % 3]);
            for (int c = 0; c < 3; ++c) {
                adjointT.m[r][c] = v.v[c];
            }
        }
        det = dot(rows[0], row(adjointT, 0));
        // A singular matrix has no inverse to average with, so the orthogonal factor is built
        // directly and the loop ends.
        if (det == 0.0f) {
            mk = rankTwoPolar(mk, adjointT);
            break;
        }
        const double adjointOne = normOne(adjointT);
        const double adjointInf = normInf(adjointT);
        // Averages the matrix with its inverse transpose, scaled by gamma to converge faster. For
        // twice the identity the determinant is 8 and gamma 0.5, so g1 is 0.25 and g2 0.125; each
        // diagonal entry becomes 0.25 * 2 + 0.125 * 4 = 1 in one step.
        const float gamma = static_cast<float>(
            std::sqrt(std::sqrt((adjointOne * adjointInf) / (double(mOne) * mInf)) / std::fabs(det)));
        const float g1 = static_cast<float>(0.5 * gamma);
        const float g2 = static_cast<float>(0.5 / (double(gamma) * det));
        // Must be copied before the update, as it turns into the difference between the old and
        // the new matrix.
        Mat3 ek = mk;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                mk.m[r][c] = static_cast<float>(double(g1) * mk.m[r][c] + double(g2) * adjointT.m[r][c]);
                ek.m[r][c] = static_cast<float>(double(ek.m[r][c]) - mk.m[r][c]);
            }
        }
        const float eOne = normOne(ek);
        mOne = normOne(mk);
        mInf = normInf(mk);
        if (eOne <= static_cast<float>(double(mOne) * kConvergence)) {
            break;
        }
    }
    q = fillOut(transpose(mk));
    // mk is the transpose of the orthogonal factor, so this product is what remains of m once its
    // rotation is removed.
    Mat3 stretch = multiply(mk, m);
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            // Averages away the rounding differences; spectralDecompose reads one entry of each
            // mirrored pair and takes the matrix as symmetric.
            const float mean = static_cast<float>(0.5 * (double(stretch.m[i][j]) + stretch.m[j][i]));
            stretch.m[i][j] = stretch.m[j][i] = mean;
        }
    }
    s = fillOut(stretch);
    if (iterations != nullptr) {
        *iterations = steps;
    }
    // This is the determinant of the last matrix the loop examined, not of the input. Use it for
    // its sign, or for zero when the matrix was singular.
    return det;
}

PDecompositionQuat quatFromMatrix(const PDecompositionMatrix& m)
{
    PDecompositionQuat q;
    const double trace = double(m.m[0][0]) + m.m[1][1] + m.m[2][2];
    if (trace >= 0.0) {
        // With m[3][3] equal to 1 this is four times the square of w, so the root is 2w and s
        // below becomes 1 / (4w).
        const double square = trace + m.m[3][3];
        if (!(square > 0.0)) {
            return PDecompositionQuat{};
        }
        double s = std::sqrt(square);
        q.w = static_cast<float>(0.5 * s);
        s = 0.5 / s;
        q.x = static_cast<float>((double(m.m[2][1]) - m.m[1][2]) * s);
        q.y = static_cast<float>((double(m.m[0][2]) - m.m[2][0]) * s);
        q.z = static_cast<float>((double(m.m[1][0]) - m.m[0][1]) * s);
    } else {
        // With a negative trace w may be close to zero, so the component of the largest diagonal
        // entry is found first and the others are divided by it. A half turn about z has the
        // diagonal (-1, -1, 1): h is 2, square is 4, z is 1 and w is 0.
        int h = 0;
        if (m.m[1][1] > m.m[0][0]) {
            h = 1;
        }
        if (m.m[2][2] > m.m[h][h]) {
            h = 2;
        }
        // Each row is a cyclic order of the axes, which keeps the signs of the differences right.
        static constexpr int kAxes[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
        const int i = kAxes[h][0];
        const int j = kAxes[h][1];
        const int k = kAxes[h][2];
        const double square = (double(m.m[i][i]) - (double(m.m[j][j]) + m.m[k][k])) + m.m[3][3];
        if (!(square > 0.0)) {
            return PDecompositionQuat{};
        }
        double s = std::sqrt(square);
        float values[3];
        values[i] = static_cast<float>(0.5 * s);
        s = 0.5 / s;
        values[j] = static_cast<float>((double(m.m[i][j]) + m.m[j][i]) * s);
        values[k] = static_cast<float>((double(m.m[k][i]) + m.m[i][k]) * s);
        q.x = values[0];
        q.y = values[1];
        q.z = values[2];
        q.w = static_cast<float>((double(m.m[k][j]) - m.m[j][k]) * s);
    }
    // Takes out a common scale of the matrix: when m[3][3] is 4 the components come out twice too
    // large and are halved here.
    if (m.m[3][3] != 1.0f && m.m[3][3] > 0.0f) {
        const double scale = 1.0 / std::sqrt(double(m.m[3][3]));
        q.x = static_cast<float>(q.x * scale);
        q.y = static_cast<float>(q.y * scale);
        q.z = static_cast<float>(q.z * scale);
        q.w = static_cast<float>(q.w * scale);
    }
    return q;
}

// The parts combine, for column vectors, as translation, sign f, rotation q and then the stretch k
// along the axes given by u.
PAffineParts decomposeAffine(const PDecompositionMatrix& a, uint32_t* iterations)
{
    PAffineParts parts;
    parts.t[0] = a.m[0][3];
    parts.t[1] = a.m[1][3];
    parts.t[2] = a.m[2][3];
    parts.t[3] = 0.0f;
    PDecompositionMatrix q;
    PDecompositionMatrix s;
    const float det = polarDecompose(a, q, s, iterations);
    // A negative determinant means that q contains a reflection, which no quaternion can express.
    // Negating all nine entries makes it a rotation, and f keeps the sign.
    if (det < 0.0f) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                q.m[r][c] = -q.m[r][c];
            }
        }
        parts.f = -1.0f;
    }
    parts.q = quatFromMatrix(q);
    Mat3 u;
    spectralDecompose(s, u, parts.k);
    // u is a product of plane rotations, so it converts to a quaternion without a sign check.
    parts.u = quatFromMatrix(fillOut(u));
    // snuggle has reordered parts.k in place, so parts.u must take on p in the next step to stay
    // matched with it.
    const PDecompositionQuat p = snuggle(parts.u, parts.k);
    parts.u = multiply(parts.u, p);
    return parts;
}

} // namespace Ruviv
