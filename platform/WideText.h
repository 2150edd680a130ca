// Windows only: text of the platform layer into UTF-16 for the wide
// functions. UTF-8 with invalid sequences rejected, else the system's ANSI
// code page; an empty text (or one neither decodes) gives an empty string.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

inline std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(static_cast<size_t>(n), L'\0');
        if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), n) == n) return wide;
    }
    return std::wstring();
}

// UTF-16 (`length` characters, or up to the terminator when negative) as UTF-8.
inline std::string Narrow(const wchar_t* text, int length = -1) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), n, nullptr, nullptr);
    if (length < 0) utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

}  // namespace platform
