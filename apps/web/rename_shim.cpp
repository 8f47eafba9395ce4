// renameat2 for the browser build: not there, as on a kernel without it.
#include "apps/web/rename_shim.h"

#include <cerrno>

extern "C" int renameat2(int, const char*, int, const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}
