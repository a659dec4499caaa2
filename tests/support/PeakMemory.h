// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>

// Kilobytes from /proc/self/status: "VmRSS" now, "VmHWM" the peak since the last reset.
inline std::int64_t memoryKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(prefix))
            return std::stoll(line.substr(prefix.size()));
    return -1;
}

// The peak resident memory that the action adds, in bytes. Memory the allocator keeps from
// earlier is given back first, so that the action cannot hide what it takes in it.
inline std::int64_t peakGrowth(const std::function<void()>& action)
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = memoryKb("VmRSS");
    action();
    return (memoryKb("VmHWM") - before) * 1024;
}

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif
