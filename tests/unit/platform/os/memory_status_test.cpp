// The machine's memory status as /proc reports it: some physical memory is always free
// to a test that runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/os/memory_status.h"

TEST(MemoryStatus, ReportsAPlausibleAmount)
{
    std::optional<std::int64_t> bytes = os::AvailablePhysicalMemory();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 1 << 20);
}
