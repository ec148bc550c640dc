#pragma once

#include "QuietSaveServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace FoundationTest {

// Save services that record the dialogs they are asked to show, and expect every ask on the thread
// that made them; the platform service is ready and everything else does nothing.
class RecordingDialogs final : public QuietSaveServices
{
public:
    void showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                        const std::string& id) override
    {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        EXPECT_EQ(callback, nullptr);
        EXPECT_EQ(id, "");
        texts.push_back(text);
        types.push_back(type);
    }

    std::vector<std::wstring> texts;
    std::vector<int32_t> types;
    std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace FoundationTest
