// Whether a Windows test runs under wine, which does some of what Windows
// does only in part: wine's ntdll exports wine_get_version. The two kernel32
// calls are declared here (windows.h would clash with the library's own
// types).
#ifndef ORVANE_TEST_UNDERWINE_H
#define ORVANE_TEST_UNDERWINE_H

#if defined(_WIN32)
extern "C" __declspec(dllimport) void *__stdcall GetModuleHandleA(const char *pszModule);
extern "C" __declspec(dllimport) void *__stdcall GetProcAddress(void *hModule, const char *pszName);

inline bool UnderWine() {
    void *ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}
#endif

#endif
