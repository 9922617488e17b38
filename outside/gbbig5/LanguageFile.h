#pragma once
// The GB/BIG5 mapping file "Language" that the host keeps in its client
// folder, made from this library's own conversion. The host reads it to
// convert the texts of coded messages; a host installation without one
// shows "Can't find file Language !!" on a BIG5 interface.
//
//   EnsureLanguageMappingFile(clientFolder / "Language");
//
// The file holds one mapping line per BIG5 index ("BIG5xxxx=$HHHH": the GB
// code of that BIG5 character), all of them first and in index order, then
// one per GB index ("GBxxxx=$HHHH": the BIG5 code of that GB character), each
// list under a "[BIG5]" or "[GB]" heading. Codes are four upper-case hex
// digits, high byte first; 0000 means no mapping. Only a line's position
// gives its index; the key after "BIG5"/"GB" names the character for a
// reader. Lines end in CR LF.

#include <filesystem>

// The number of mapping lines of each kind: BIG5 lead bytes A1h-FEh with 157
// trail bytes each; GB from the GB2312 block to the end of the A8h/A9h
// extension.
inline constexpr int LanguageBIG5Count = 94 * 157;
inline constexpr int LanguageGBCount = 22729;

// Writes the whole file, replacing one that exists. False when it cannot
// be written.
bool WriteLanguageMappingFile(const std::filesystem::path& path);
// Writes the file only when there is none yet, so a file a site supplied
// or edited stays as it is. False when it is missing and cannot be written.
bool EnsureLanguageMappingFile(const std::filesystem::path& path);
