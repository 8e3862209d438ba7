// A field of the process's /proc/self/status ("VmHWM", "VmRSS", "VmSize"),
// in bytes; 0 when the file or the field cannot be read.
#ifndef ORVANE_TESTS_PROCESSSTATUS_H
#define ORVANE_TESTS_PROCESSSTATUS_H

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline size_t ProcessStatusBytes(const char *pszField) {
    std::FILE *file = std::fopen("/proc/self/status", "r");
    if (!file) return 0;
    char line[256];
    size_t nBytes = 0;
    const size_t nField = std::strlen(pszField);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, pszField, nField) == 0 && line[nField] == ':')
            nBytes = std::strtoull(line + nField + 1, nullptr, 10) * 1024;
    }
    std::fclose(file);
    return nBytes;
}

#endif
