/* The one export macro of every relay library. Libraries are built with hidden
 * visibility; RELAY_EXPORT marks what leaves them. Each library target defines
 * RELAY_BUILDING_LIBRARY (CMake: relay_library_visibility), so the same header
 * exports while the library is built and imports in the programs that use it. */
#ifndef RELAY_EXPORT_H
#define RELAY_EXPORT_H

#if defined(_WIN32)
#if defined(RELAY_BUILDING_LIBRARY)
#define RELAY_EXPORT __declspec(dllexport)
#else
#define RELAY_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define RELAY_EXPORT __attribute__((visibility("default")))
#else
#define RELAY_EXPORT
#endif

/* What the Linux shared objects export besides the listed ones (every class of the PCIe
 * library's namespace, the formatted-I/O helper); the Windows DLLs export exactly their
 * listed names and leave it inside. */
#if defined(_WIN32)
#define RELAY_EXPORT_SO
#else
#define RELAY_EXPORT_SO RELAY_EXPORT
#endif

/* An export with C linkage (the flat session API). */
#ifdef __cplusplus
#define RELAY_EXPORT_C extern "C" RELAY_EXPORT
#else
#define RELAY_EXPORT_C RELAY_EXPORT
#endif

#endif
