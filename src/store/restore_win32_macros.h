// Ends what store/hide_win32_macros.h began: windows.h's macros are back.
#ifdef _WIN32
#pragma pop_macro("IGNORE")
#pragma pop_macro("OPTIONAL")
#pragma pop_macro("IN")
#endif
