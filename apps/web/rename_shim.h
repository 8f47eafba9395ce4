// The C library of the browser build has no renameat2. The pack library's extraction
// falls back to a hard link when renameat2 reports ENOSYS; this header gives it the
// declaration and the flag it names (forced into that one file by CMakeLists.txt).
#pragma once

#define RENAME_NOREPLACE (1 << 0)

#ifdef __cplusplus
extern "C"
#endif
    int
    renameat2(int old_folder, const char* old_name, int new_folder, const char* new_name,
              unsigned flags);
