// Where the run time keeps its own settings in the settings store.
#pragma once

namespace plat {

// Key of the platform's settings, apart from the programs' own keys.
inline constexpr const char* kPlatformKey = "SOFTWARE\\ORB41 Suite\\Platform";

// Values under kPlatformKey:
//   "COM<n>"            string  device path of COM n (default /dev/ttyS<n-1>)
//   "PrintTarget"       string  a PDF file to print into instead of the printer
//   "ResolutionPercent" DWORD   scaling of designed panels (0 = none)
//   "PlatformId"        DWORD   platform identifier reported to the programs

}  // namespace plat
