// pythonFormat on one file, as the bridge runs it: prints the seconds it took and the length
// of the formatted text.

#include "project/python_format.hpp"

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_black FILE.py EMPTY-MODULES-FOLDER\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gwpp::project::PythonFormatSettings settings;
    settings.modulesFolder = argv[2];
    settings.tempParent = gwpp::project::pythonFormatTempParent();
    const auto start = std::chrono::steady_clock::now();
    const auto formatted = gwpp::project::pythonFormat(text, settings);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << took.count() << " " << formatted.size() << "\n";
}
