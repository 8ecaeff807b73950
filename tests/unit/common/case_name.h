// case_name.h: names the cases of a TEST_P table by their `name` field, for
// INSTANTIATE_TEST_SUITE_P: `..., ::testing::ValuesIn(kCases), CaseName());`.
#ifndef GANTRY_TESTS_UNIT_COMMON_CASE_NAME_H
#define GANTRY_TESTS_UNIT_COMMON_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

namespace testcommon {

struct CaseName {
    template <typename Case> std::string operator()(const ::testing::TestParamInfo<Case> &p) const {
        return p.param.name;
    }
};

} // namespace testcommon

#endif // GANTRY_TESTS_UNIT_COMMON_CASE_NAME_H
