#pragma once

#include "animation/PAnimationHierarchyNode.h"
#include "base/PError.h"
#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PAnimationChannel;
}

namespace AnimationTest {

// The engine started with the animation module.
class AnimationFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Ruviv::PDatabase* makeDatabase(const char* name);
    template <typename T> T* make(Ruviv::PDatabase* in, const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(in->createObject<T>(name, object), Ruviv::PE_RESULT_NO_ERROR) << name;
        return object;
    }
    template <typename T> T* make(const char* name) { return make<T>(database, name); }

    Ruviv::PDatabase* database = nullptr;
};

// A channel named `name` of `keyType` with the key times and the values (the type's component
// count floats per key), its blocks named after it.
Ruviv::PAnimationChannel* makeChannel(Ruviv::PDatabase* database, const std::string& name,
                                      const char* keyType, const std::vector<float>& times,
                                      const std::vector<float>& values);

// The database saved to memory in one form.
std::vector<uint8_t> save(Ruviv::PDatabase* database, bool binary);
// Loads the bytes into the database (under its lock), marks it loaded and resolves its pending links.
Ruviv::PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);

} // namespace AnimationTest
