// A clock that stands still until the test moves it on.
#pragma once

#include "ts_clock.h"

#include <cstdint>

class TTestClock final : public ts::TClock {
public:
    std::int64_t NowMs() const override { return FNowMs; }
    void Advance(std::int64_t ms) { FNowMs += ms; }

private:
    std::int64_t FNowMs = 0;
};
