#pragma once

#include <exception>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.hpp"

// Expects fn to throw exactly the error type TError (or a subclass) with this message and, when
// given, an argument error naming this parameter.
template <typename TError, typename TFn>
void ExpectError(TFn&& fn, const std::string& message, const std::optional<std::string>& paramName = std::nullopt)
{
    try {
        fn();
        ADD_FAILURE() << "no error thrown, expected: " << message;
    } catch (const TError& e) {
        EXPECT_EQ(std::string(e.what()), message);
        if (paramName) {
            const auto* argument = dynamic_cast<const Kestrelmoor::Core::ArgumentError*>(&e);
            ASSERT_NE(argument, nullptr) << "not an argument error: " << message;
            EXPECT_EQ(argument->ParamName(), *paramName) << message;
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error type: " << e.what();
    }
}
