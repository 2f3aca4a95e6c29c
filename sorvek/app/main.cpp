// Program entry. The canvas is not assembled yet; until it is, the program says so.
#include <cstdio>

int main() {
  std::puts("sorvek: el lienzo aún no está montado; este programa solo comprueba la compilación.");
  return 0;
}
