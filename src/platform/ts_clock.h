// Monotonic time in milliseconds. Whatever measures how long something has lasted (how long the
// user has been idle) reads it from a TClock it is given, so that a test can hand it a clock it
// moves by hand instead of waiting.
#pragma once

#include <chrono>
#include <cstdint>

namespace ts {

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds since some fixed point; never goes backwards, not even when the system
    // time is set.
    virtual std::int64_t NowMs() const = 0;
};

class TSteadyClock final : public TClock {
public:
    std::int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace ts
