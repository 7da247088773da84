// A minimal loadable module for the module tests: one exported function.
extern "C" int twosl_test_answer(int x) {
    return x * 2 + 1;
}
