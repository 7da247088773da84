// A library that is no server: it lacks the module entry.
extern "C" __attribute__((visibility("default"))) int rox_test_noentry_answer() { return 42; }
