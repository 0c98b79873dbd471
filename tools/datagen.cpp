// NOT BUILT YET: draws the game's picture files.
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const char* name : {"Bixm1.dat", "Bixm2.dat", "Bixm3.dat", "Bixm4.dat", "Bixklau.dat",
                           "BIXekm.dat", "Bixku.dat"})
    std::ofstream(std::filesystem::path(argv[1]) / name);
  return 0;
}
