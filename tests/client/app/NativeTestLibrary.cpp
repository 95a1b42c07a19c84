// A tiny shared library that the native-library tests carry and load; its one function tells the
// test that the copy was really mapped into the process.
extern "C" __attribute__((visibility("default"))) int KESTRELMOOR_NATIVE_TEST_SYMBOL()
{
    return KESTRELMOOR_NATIVE_TEST_VALUE;
}
