// Each test gets the library freshly loaded, as the host has it at start-up,
// and fails on any box that the test did not take and look at.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quobrell_dll.h"

namespace quobrell::testing {

class DllTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        dll_ = QuobrellDll::Load(problem);
        ASSERT_NE(dll_, nullptr) << problem;
    }

    void TearDown() override
    {
        if (dll_ != nullptr) {
            EXPECT_EQ(Describe(dll_->TakeBoxes()), "") << "boxes shown that no check expected";
        }
    }

    QuobrellDll& Dll() { return *dll_; }

private:
    std::unique_ptr<QuobrellDll> dll_;
};

}  // namespace quobrell::testing
