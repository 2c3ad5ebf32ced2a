#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orvell::test {

// Names a parameterised case after the `name` member of its parameter.
template <class Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

}  // namespace orvell::test
