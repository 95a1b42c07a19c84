#pragma once

#include <exception>
#include <string>

#include <gtest/gtest.h>

// Expects fn to throw exactly the error type TError (or a subclass) with this message.
template <typename TError, typename TFn>
void ExpectError(TFn&& fn, const std::string& message)
{
    try {
        fn();
        ADD_FAILURE() << "no error thrown, expected: " << message;
    } catch (const TError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong error type: " << e.what();
    }
}
