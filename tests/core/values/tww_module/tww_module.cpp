// Stand-in for the optional product module: the core only loads it by name
// and never calls into it; the entry lets tests see which copy is mapped.
extern "C" int tww517tx_stand_in() {
    return 517;
}
