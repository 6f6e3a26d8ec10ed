// tovani-gas: the depot engine's executable. Everything lives in the engine
// library; this only hands over the command line.
#include <string>
#include <vector>

#include "app/run_engine.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tovani::RunEngine(args);
}
