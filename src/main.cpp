// Entry point: prepares the process and hands over to `run`.

#include <cstdio>

int main(int argc, char** argv) {
  std::fputs("vorlo-wallet-desktop: the application shell is not assembled yet\n", stderr);
  return 1;
}
