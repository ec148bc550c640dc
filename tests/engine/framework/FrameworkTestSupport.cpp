#include "FrameworkTestSupport.h"

#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

namespace FrameworkTest {

void FrameworkFixture::SetUp()
{
    Ruviv::registerFrameworkUtilities();
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
}

void FrameworkFixture::TearDown()
{
    Ruviv::terminate();
}

void expectMatrixNear(const Vectormath::Aos::Matrix4& actual, const Vectormath::Aos::Matrix4& expected,
                      float tolerance)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getCol(column)[row], expected.getCol(column)[row], tolerance)
                << "column " << column << " row " << row;
        }
    }
}

} // namespace FrameworkTest
