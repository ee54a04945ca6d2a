// The reference for start-up time: the classic C++ hello world.
#include <iostream>

int main() {
  std::cout << "Hello, world!\n";
  return 0;
}
