// arraymgr's entry. The management shell is not built yet: say what would start and stop.
#include <cstdio>

int main() {
  std::fprintf(stderr,
               "arraymgr: the management shell is not built yet; it would load the embedded machine\n"
               "and open the adapters' SCSI port devices.\n");
  return 1;
}
