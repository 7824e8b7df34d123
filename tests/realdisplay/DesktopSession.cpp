// Starts the tests' desktop (Xvfb, openbox and the task bar with its strut) for a look
// by hand, prints the DISPLAY value, and ends it all when its standard input closes.
#include <iostream>
#include <string>

#include "RealDisplay.h"

int main() {
    RealDisplay display;
    std::string whyNot;
    if (!display.Start(whyNot)) {
        std::cerr << whyNot << '\n';
        return 1;
    }
    std::cout << display.Name() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
