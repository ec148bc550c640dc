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

} // namespace FrameworkTest
