#pragma once

#include "core/PDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace TestSupport {

// An object of class T named `name` made in `database`; the test fails (and null is answered) when
// the database refuses it.
template <typename T> T* makeObject(Ruviv::PDatabase* database, const std::string& name)
{
    T* object = nullptr;
    EXPECT_EQ(database->createObject(name.c_str(), object), Ruviv::PE_RESULT_NO_ERROR) << name;
    return object;
}

} // namespace TestSupport
