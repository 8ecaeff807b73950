// backdrop_test.h: the fixture and call-matching helpers the backdrop tests share.
//
// Every test starts from a zero context, no window and a fresh logging
// platform, and compares what the backdrop asked of the platform with an
// expected list of calls (name and integer/handle arguments).
#ifndef GANTRY_TESTS_UNIT_BACKDROP_TEST_H
#define GANTRY_TESTS_UNIT_BACKDROP_TEST_H

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "backdrop/backdrop.h"
#include "context/context.h"
#include "platform/constants.h"
#include "platform/host_fake.h"

namespace backdrop_test {

inline intptr_t H(const void *handle) { return reinterpret_cast<intptr_t>(handle); }
inline PlatHandle Handle(uintptr_t value) { return reinterpret_cast<PlatHandle>(value); }

// One expected platform call: its name and its logged arguments.
struct Expected {
    std::string name;
    std::vector<intptr_t> args;
};

inline bool operator==(const Expected &a, const Expected &b) { return a.name == b.name && a.args == b.args; }

inline std::ostream &operator<<(std::ostream &out, const Expected &call) {
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
    return out << ")";
}

// The call log, reduced to name and arguments.
inline std::vector<Expected> Logged() {
    std::vector<Expected> out;
    for (const fake::Call &call : fake::calls()) out.push_back({call.name, call.args});
    return out;
}

inline std::vector<Expected> LoggedNamed(std::initializer_list<const char *> names) {
    std::vector<Expected> out;
    for (const fake::Call &call : fake::callsNamed(names)) out.push_back({call.name, call.args});
    return out;
}

// A zero record, no backdrop yet, and the platform's defaults.
class BackdropTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&installContext, 0, sizeof installContext);
        mainWindowHandle = nullptr;
        fake::Reset();
    }
    void TearDown() override {
        std::memset(&installContext, 0, sizeof installContext);
        mainWindowHandle = nullptr;
    }

    void SetRamp(int16_t r, int16_t g, int16_t b, int16_t dr, int16_t dg, int16_t db) {
        const int16_t ramp[GANTRY_RAMP_VALUES] = {r, g, b, dr, dg, db};
        std::memcpy(installContext.colourRamp, ramp, sizeof ramp);
    }
};

} // namespace backdrop_test

#endif // GANTRY_TESTS_UNIT_BACKDROP_TEST_H
