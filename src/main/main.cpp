// Placeholder entry until start-up is wired: prints the version.
#include <iostream>

int main() {
  std::cout << "Ostrel 0.17.26\n";
  return 0;
}
