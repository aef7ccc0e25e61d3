// ECM images: a disc image whose data sectors the ECM encoder reduced to
// what cannot be rebuilt, read in place as the image it encodes.
//
// An ECM file is its signature, then records, each a head and the data it
// counts, in the order of the image they encode:
//   head   the record's type in bits 0-1 of its first byte, (count - 1)
//          in bits 2-6 (its low 5 bits) and in bits 0-6 of each further
//          byte (7 more bits each, to 32 in all: the fifth holds 6);
//          bit 7 of a byte says another follows
//   type 0 count bytes of the image as they are
//   type 1 count mode 1 sectors of 2352 bytes, each stored as its 3 bytes
//          of address and its 2048 bytes of user data: the sync pattern,
//          mode byte, EDC, zero bytes and parity are rebuilt
//   type 2 count mode 2 form 1 sectors of 2336 bytes (without sync pattern
//          and header), each stored as its subheader (4 bytes, given
//          twice in the sector) and its 2048 bytes of user data
//   type 3 count mode 2 form 2 sectors of 2336 bytes, each its subheader
//          and its 2324 bytes of user data
// and ends with a head of type 0 and count - 1 = 0xFFFFFFFF, then the EDC
// of the whole image encoded (4 bytes, least significant first).
//
// The file is opened with one pass over the record heads, which indexes
// them; a read then finds its record through the index and takes the
// bytes a record holds as they are, and the user data of its reduced
// sectors straight from it (TReducedSectorFile). Nothing is decoded ahead
// and nothing is written. The EDC of the whole image is not checked: that
// would mean decoding all of it. An image cut short, or whose records meet
// a head that cannot be read, ends where its records do.
#ifndef TOLVANE_MEDIA_ECM_FILE_H_
#define TOLVANE_MEDIA_ECM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "os/source_files.h"

// Bytes 0-3 of an ECM file.
inline constexpr char EcmSignature[] = {'E', 'C', 'M', '\0'};
constexpr size_t EcmSignatureSize = sizeof EcmSignature;

// What the ECM encoder adds to the name of the file it encodes.
inline constexpr char EcmExtension[] = ".ecm";

// Whether File begins with ECM's signature.
bool IsEcmFile(TSourceFile& File);

// The image that Encoded, an ECM file, encodes, as a file of its own whose
// reads decode it. Null with the system's reason in *Error when Encoded
// cannot be read.
std::shared_ptr<TSourceFile> OpenEcmFile(std::shared_ptr<TSourceFile> Encoded, std::string* Error);

#endif  // TOLVANE_MEDIA_ECM_FILE_H_
