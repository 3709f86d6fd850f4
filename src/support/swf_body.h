#pragma once
// The body of an SWF movie (everything after its 8 fixed header bytes) as the movie's tags read
// it: stored plainly ("FWS"), one zlib stream ("CWS"), or one LZMA stream ("ZWS": after the fixed
// header come the compressed length, 4 bytes, the 5 bytes of LZMA properties, then the raw
// LZMA data without a size field).
//
// Players read a compressed body as far as it goes: a stream that is cut, or that ends before the
// length in the header, still gives the bytes that came before. So does this unpacker; it never
// trusts the length field for the size of what it allocates. Damaged data (a zlib or LZMA error)
// is told apart from data that merely ends early.
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// "FWS", "CWS" or "ZWS", case included, at the start of bytes.
bool HasSwfSignature(std::string_view bytes);

struct TSwfBody {
  std::string Bytes;       // the first bytes of the body, as many as were kept
  std::uint64_t Size = 0;  // bytes of the body unpacked in all, up to the limit
  std::string Damage;      // a zlib or LZMA error, or unusable LZMA properties; else empty
  // The compressed data (or the "ZWS" header) ended before its end of stream and the limit.
  bool Cut = false;
};

// Unpacks the body up to `limit` bytes, or to where its data ends, is cut or is damaged; the first
// `keep` of them (at most limit) are kept in Bytes. The file must have a signature
// (HasSwfSignature) and its 8 fixed header bytes. kiv::Error only when a decompressor cannot be
// started (no memory).
TSwfBody UnpackSwfBody(std::string_view file, std::uint64_t keep, std::uint64_t limit);

}  // namespace kiv
