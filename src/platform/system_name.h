#pragma once

// The name of the system the program was built for, as the screens show it
// ("file index for Windows").

#if defined(_WIN32)
inline constexpr const char kSystemName[] = "Windows";
#else
inline constexpr const char kSystemName[] = "Linux";
#endif
