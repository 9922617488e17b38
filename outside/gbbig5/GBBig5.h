#pragma once
// The GB/BIG5 conversion library (the original's Zidazudovo.dll): whole
// texts from Simplified Chinese in code page 936 to Traditional Chinese in
// code page 950 and back, character by character through Unicode, with
// OpenCC's Simplified/Traditional mapping (Taiwan standard) in between.
//
// The library is loaded at run time by its file name (ZidazudovoLibraryName)
// and reached through its two C entry points only. Each takes a NUL-ended
// source text and a result buffer of resultSize bytes; it answers the length
// the whole result needs (without the NUL) and writes as much of it as fits,
// always NUL-ended when resultSize > 0. A caller whose buffer was too small
// calls again with a larger one. A character the target code page lacks
// becomes '?'.
//
//   char out[64];
//   int n = GBtoBIG5(gbText, out, sizeof out);

extern "C" {
int GBtoBIG5(const char* source, char* result, int resultSize);
int BIG5toGB(const char* source, char* result, int resultSize);
}

// The file the library is built as.
inline constexpr const char* ZidazudovoLibraryName = "libZidazudovo.so";
