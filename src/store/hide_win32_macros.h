// Included right before a generated protobuf header, with
// store/restore_win32_macros.h right after it (no include guard: it pairs with
// each use). windows.h, which gRPC's headers include on Windows, defines IN,
// OPTIONAL and IGNORE as macros; the generated google.api and Firestore
// headers use those words as enum value names.
#ifdef _WIN32
#pragma push_macro("IN")
#pragma push_macro("OPTIONAL")
#pragma push_macro("IGNORE")
#undef IN
#undef OPTIONAL
#undef IGNORE
#endif
