// tests/support/slot_watch.h: every test gives back the memory and file slots it took.
#pragma once
#include <gtest/gtest.h>

#include "pixels/slots.h"

// Fails the test that ends with more or fewer memory or file slots in use than it started
// with. The slots are one table for the whole process: a slot that a test (or the code it
// runs) keeps past its end is one fewer for every later test, and a suite run as one
// process then fails far from the leak. Install once, before the tests run.
class SlotWatch : public ::testing::EmptyTestEventListener {
public:
    static void Install() { ::testing::UnitTest::GetInstance()->listeners().Append(new SlotWatch); }
    void OnTestStart(const ::testing::TestInfo &) override {
        mem_ = MemSlotsInUse();
        files_ = FileSlotsInUse();
    }
    void OnTestEnd(const ::testing::TestInfo &) override {
        EXPECT_EQ(MemSlotsInUse(), mem_) << "memory slots in use after the test";
        EXPECT_EQ(FileSlotsInUse(), files_) << "file slots in use after the test";
    }

private:
    int mem_ = 0, files_ = 0;
};
