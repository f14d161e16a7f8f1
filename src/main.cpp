#include "src/lib.hpp"

int main() {
    tallyra::run_app();
}
