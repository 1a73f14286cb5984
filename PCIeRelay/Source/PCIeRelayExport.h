// Marks what libpcierelay exports; everything else is built hidden.
#ifndef PCIERELAY_EXPORT_H
#define PCIERELAY_EXPORT_H

#if defined(_WIN32)
#if defined(PCIERELAY_BUILD)
#define PCIERELAY_EXPORT __declspec(dllexport)
#else
#define PCIERELAY_EXPORT __declspec(dllimport)
#endif
#else
#define PCIERELAY_EXPORT __attribute__((visibility("default")))
#endif

#endif
